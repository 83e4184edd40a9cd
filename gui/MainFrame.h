#ifndef QUILLON_GUI_MAINFRAME_H
#define QUILLON_GUI_MAINFRAME_H

#include <wx/frame.h>

/// The application's only top-level window.
class MainFrame : public wxFrame {
public:
    MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~MainFrame() override;

    /// True when "Show all drive" is checked.
    bool showAllDrives() const;
};

#endif
