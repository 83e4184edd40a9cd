#ifndef QUILLON_GUI_CONFIRMERASE_H
#define QUILLON_GUI_CONFIRMERASE_H

#include <wx/msgdlg.h>

/// The question asked after Install and before anything runs: it names the
/// target as the target list shows it and says that everything on it will be
/// erased. No is the default; only Yes lets the run go on.
class ConfirmErase : public wxMessageDialog {
public:
    /// `targetLabel` is the selected row of the target list, exactly as shown.
    ConfirmErase(wxWindow* parent, const wxString& targetLabel);

    /// Shows the question modally. True only for Yes: No, Escape and closing
    /// the window all answer false.
    bool confirmed();

    /// Whether the listing marked the row as a disk that is not removable.
    static bool isInternalDisk(const wxString& label);
};

#endif
