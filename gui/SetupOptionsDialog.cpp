#include "gui/SetupOptionsDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

SetupOptionsDialog::SetupOptionsDialog(wxWindow* parent, const SetupChoice& initial)
    : wxDialog(parent, wxID_ANY, _("Windows Setup options")), locale(initial.locale)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY,
                                   _("The chosen source holds Windows 11. Choose how its set-up behaves on the PC "
                                     "you install it on:"));
    intro->Wrap(FromDIP(460));
    sizer->Add(intro, wxSizerFlags().Border(wxALL, FromDIP(10)));

    const wxString labels[] = {
        _("Remove the requirement for TPM 2.0, Secure Boot and 4 GB of memory"),
        _("Remove the requirement for an online Microsoft account (while the PC has no network)"),
        _("Create a local account named:"),
        initial.locale.empty() ? _("Use this computer's regional settings (not known here)")
                               : wxString::Format(_("Use this computer's regional settings (%s)"),
                                                  wxString::FromUTF8(initial.locale)),
        _("Skip the privacy questions"),
        _("Turn off automatic device encryption (BitLocker)"),
    };
    const bool values[] = {initial.bypassRequirements, initial.noOnlineAccount,      initial.localAccount,
                           initial.regionalSettings,   initial.skipPrivacyQuestions, initial.noDeviceEncryption};
    for (int i = 0; i < 6; ++i) {
        boxes[i] = new wxCheckBox(this, wxID_ANY, labels[i]);
        boxes[i]->SetValue(values[i]);
        sizer->Add(boxes[i], wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(10)));
        if (i == LocalAccount) {
            account = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(initial.accountName));
            account->SetMaxLength(20); // Windows takes at most 20 characters
            account->Enable(initial.localAccount);
            // Indented under its check box.
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->AddSpacer(FromDIP(34));
            row->Add(account, wxSizerFlags(1));
            row->AddSpacer(FromDIP(10));
            sizer->Add(row, wxSizerFlags().Expand().Border(wxTOP, FromDIP(4)));
        }
    }
    if (initial.locale.empty()) {
        boxes[RegionalSettings]->SetValue(false);
        boxes[RegionalSettings]->Disable();
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL, FromDIP(10)));
    SetSizerAndFit(sizer);
    boxes[BypassRequirements]->SetFocus();

    boxes[LocalAccount]->Bind(wxEVT_CHECKBOX, &SetupOptionsDialog::onAccountToggled, this);
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Bind(wxEVT_BUTTON, &SetupOptionsDialog::onOk, this);
}

SetupChoice SetupOptionsDialog::choice() const
{
    SetupChoice chosen;
    chosen.bypassRequirements = boxes[BypassRequirements]->GetValue();
    chosen.noOnlineAccount = boxes[NoOnlineAccount]->GetValue();
    chosen.localAccount = boxes[LocalAccount]->GetValue();
    chosen.regionalSettings = boxes[RegionalSettings]->GetValue();
    chosen.skipPrivacyQuestions = boxes[SkipPrivacy]->GetValue();
    chosen.noDeviceEncryption = boxes[NoEncryption]->GetValue();
    chosen.accountName = account->GetValue().utf8_string();
    chosen.locale = locale;
    return chosen;
}

void SetupOptionsDialog::onAccountToggled(wxCommandEvent&)
{
    account->Enable(boxes[LocalAccount]->GetValue());
}

void SetupOptionsDialog::onOk(wxCommandEvent&)
{
    // The installer checks Windows' other rules for names and says which one failed.
    if (boxes[LocalAccount]->GetValue() && account->GetValue().empty()) {
        wxMessageBox(_("Enter a name for the local account."), _("Windows Setup options"), wxOK | wxICON_ERROR,
                     this);
        return;
    }
    EndModal(wxID_OK);
}
