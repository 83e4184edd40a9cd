#ifndef QUILLON_GUI_SETUPOPTIONSDIALOG_H
#define QUILLON_GUI_SETUPOPTIONSDIALOG_H

#include "gui/SetupChoice.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxTextCtrl;

/// Asked after Install for Windows 11 media, before the erase question: a
/// check box for each Windows Setup option, a field for the account name.
/// OK goes on with the options ticked; Cancel runs nothing.
class SetupOptionsDialog : public wxDialog {
public:
    enum Option { BypassRequirements, NoOnlineAccount, LocalAccount, RegionalSettings, SkipPrivacy, NoEncryption };

    SetupOptionsDialog(wxWindow* parent, const SetupChoice& initial);

    /// What is ticked and typed now (the locale as given).
    SetupChoice choice() const;

    wxCheckBox* checkBox(Option option) const { return boxes[option]; }
    wxTextCtrl* accountField() const { return account; }

private:
    void onAccountToggled(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);

    wxCheckBox* boxes[6] = {};
    wxTextCtrl* account = nullptr;
    std::string locale;
};

#endif
