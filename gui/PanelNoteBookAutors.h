#ifndef QUILLON_GUI_PANELNOTEBOOKAUTORS_H
#define QUILLON_GUI_PANELNOTEBOOKAUTORS_H

#include <wx/panel.h>

/// The About dialog's Developer page: credit line, web link and logo.
class PanelNoteBookAutors : public wxPanel {
public:
    /// An empty `webAddress` leaves out the link; an empty `logoFile` (a data
    /// file name such as "data/orrin-logo.png") leaves out the logo unsearched.
    PanelNoteBookAutors(wxWindow* parent, wxWindowID id, const wxString& credit, const wxString& logoFile,
                        const wxString& webAddress, const wxPoint& pos, const wxSize& size, long style);
    ~PanelNoteBookAutors() override;
};

#endif
