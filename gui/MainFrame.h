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
    /// discovery already asks showAllDrives(); then fits the content.
    MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~MainFrame() override;

    /// The frame is never made smaller than this.
    static const wxSize smallestSize;

    /// True when "Show all drive" is checked.
    bool showAllDrives() const;

    /// The larger, in each direction, of `atLeast` and the smallest frame
    /// size at which every control is shown whole and apart from the others.
    wxSize smallestUsableSize(const wxSize& atLeast) const;

    /// Makes the smallest usable size (from smallestSize) the frame's
    /// minimum, and grows the frame to it where it is smaller: the panel
    /// calls it when its contents ask for more room (a longer device label).
    void fitContent();

    /// Shows the frame; before its first showing, GTK is given its size.
    bool Show(bool show = true) override;

    /// Handler of File > Quit: closes the frame, no question asked.
    void onQuit(wxCommandEvent& event);
    /// Handler of Help > About: shows a freshly built About dialog modally.
    void onAbout(wxCommandEvent& event);

    /// The identifier of File > the checksum item.
    int checksumId() const;
    /// The identifier of File > "Install on several sticks…".
    int severalId() const;

private:
    MainPanel* mainPanel = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenuItem* showAllItem = nullptr;
    wxMenuItem* checksumItem = nullptr;
    wxMenuItem* severalItem = nullptr;
};

#endif
