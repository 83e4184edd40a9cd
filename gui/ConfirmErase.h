#ifndef QUILLON_GUI_CONFIRMERASE_H
#define QUILLON_GUI_CONFIRMERASE_H

#include <vector>
#include <wx/msgdlg.h>

/// The question asked after Install and before anything runs: it names the
/// target as the target list shows it and says that everything on it will be
/// erased. Its buttons say what they do: Erase (styled as destructive) and
/// Cancel, which is the default; only Erase lets the run go on.
class ConfirmErase : public wxMessageDialog {
public:
    /// `targetLabel` is the selected row of the target list, exactly as
    /// shown; `internalDisk` whether the listing marked it as a disk that is
    /// not removable, which gets the stronger warning.
    ConfirmErase(wxWindow* parent, const wxString& targetLabel, bool internalDisk);
    /// The one question for several targets, naming each (a single one is
    /// asked about as above); `anyInternalDisk` whether one of them is an
    /// internal disk.
    ConfirmErase(wxWindow* parent, const std::vector<wxString>& targetLabels, bool anyInternalDisk);

    /// Shows the question modally. True only for Erase: Cancel, Escape and
    /// closing the window all answer false.
    bool confirmed();

    /// Whether a label as the listing printed it marks a disk that is not removable.
    static bool isInternalDisk(const wxString& label);
};

#endif
