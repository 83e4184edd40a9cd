#ifndef QUILLON_GUI_DIALOGABOUT_H
#define QUILLON_GUI_DIALOGABOUT_H

#include <wx/dialog.h>

class wxButton;
class wxNotebook;
class wxStaticBitmap;
class wxStaticText;

/// Help > About: header with icon, name and version, a Developer page and a
/// License page, and OK. Built afresh for every opening.
class DialogAbout : public wxDialog {
public:
    /// Builds the whole dialog; keeps the given size rather than fitting it.
    DialogAbout(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style);
    ~DialogAbout() override;

private:
    wxStaticBitmap* iconBitmap = nullptr;
    wxStaticText* titleText = nullptr;
    wxStaticText* versionText = nullptr;
    wxNotebook* notebook = nullptr;
    wxButton* okButton = nullptr;
};

#endif
