#ifndef QUILLON_GUI_MAINFRAME_H
#define QUILLON_GUI_MAINFRAME_H

#include <wx/frame.h>

class MainPanel;
class wxMenuBar;
class wxMenuItem;

/// The application's only top-level window: menus, the main panel and the
/// "Show all drive" toggle.
class MainFrame : public wxFrame {
public:
    /// Builds the icon, the menus and then the panel, whose first device
    /// discovery already asks showAllDrives().
    MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~MainFrame() override;

    /// True when "Show all drive" is checked.
    bool showAllDrives() const;

    /// The larger, in each direction, of `atLeast` and the smallest frame
    /// size at which every control is shown whole and apart from the others.
    wxSize smallestUsableSize(const wxSize& atLeast) const;

    /// Handler of File > Quit: closes the frame, no question asked.
    void onQuit(wxCommandEvent& event);
    /// Handler of Help > About: shows a freshly built About dialog modally.
    void onAbout(wxCommandEvent& event);

private:
    MainPanel* mainPanel = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenuItem* showAllItem = nullptr;
};

#endif
