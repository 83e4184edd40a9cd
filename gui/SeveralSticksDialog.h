#ifndef QUILLON_GUI_SEVERALSTICKSDIALOG_H
#define QUILLON_GUI_SEVERALSTICKSDIALOG_H

#include <cstddef>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;

/// The choice of sticks for one run over several: the sticks of the target
/// list, each with a check box, under the medium's facts line. A stick too
/// small for the medium cannot be checked, its row saying why. Install
/// needs one stick checked at least.
class SeveralSticksDialog : public wxDialog {
public:
    /// One row of the target list.
    struct Stick {
        wxString row;          ///< as the target list shows it (a too-small mark included)
        bool tooSmall = false; ///< too small for the medium
    };

    /// `medium` is the facts line of the chosen source.
    SeveralSticksDialog(wxWindow* parent, const wxString& medium, const std::vector<Stick>& sticks);

    /// The checked sticks' indexes, in the list's order.
    std::vector<std::size_t> chosen() const;

    const std::vector<wxCheckBox*>& boxes() const { return checks; }
    wxButton* installButton() const { return install; }

private:
    void onChecked(wxCommandEvent& event);

    std::vector<wxCheckBox*> checks;
    wxButton* install = nullptr;
};

#endif
