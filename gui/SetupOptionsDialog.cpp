#include "gui/SetupOptionsDialog.h"

#include "gui/RegionNames.h"
#include "gui/ShortenedText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

/// Adds `item` (a window or a sizer) to `sizer` as a row indented under its
/// check box, `gap` DIPs below the row above.
template <typename Item>
void addUnderBox(wxWindow* dialog, wxSizer* sizer, Item* item, int gap)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(dialog->FromDIP(34));
    row->Add(item, wxSizerFlags(1));
    row->AddSpacer(dialog->FromDIP(10));
    sizer->Add(row, wxSizerFlags().Expand().Border(wxTOP, dialog->FromDIP(gap)));
}

wxStaticText* note(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->Wrap(parent->FromDIP(430));
    return label;
}

} // namespace

SetupOptionsDialog::SetupOptionsDialog(wxWindow* parent, const SetupChoice& initial,
                                       const std::vector<std::string>& timeZones)
    : wxDialog(parent, wxID_ANY, _("Windows Setup options"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY,
                                   _("The chosen source holds Windows 11. Choose how its set-up behaves on the PC "
                                     "you install it on:"));
    intro->Wrap(FromDIP(460));
    sizer->Add(intro, wxSizerFlags().Border(wxALL, FromDIP(10)));

    auto addBox = [&](Option option, const wxString& label, bool value) {
        boxes[option] = new wxCheckBox(this, wxID_ANY, label);
        boxes[option]->SetValue(value);
        sizer->Add(boxes[option], wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(10)));
    };
    addBox(BypassRequirements, _("Remove the hardware requirements of Windows 11"), initial.bypassRequirements);
    addUnderBox(this, sizer,
                note(this, _("TPM 2.0, Secure Boot, 4 GB of memory, a supported processor and 64 GB of storage.")), 2);
    addBox(NoOnlineAccount, _("Remove the requirement for an online Microsoft account (while the PC has no network)"),
           initial.noOnlineAccount);
    addUnderBox(this, sizer,
                note(this, _("This relies on a switch Microsoft never documented and may remove in newer Windows "
                             "builds; creating a local account is the documented way.")),
                2);
    addBox(LocalAccount, _("Create a local account named:"), initial.localAccount);
    addAccountRows(sizer, initial);
    addBox(RegionalSettings, wxString(), initial.regionalSettings);
    addRegionRows(sizer, initial, timeZones);
    // TRANSLATORS: "off" is the answer Windows gets to each privacy question.
    addBox(SkipPrivacy, _("Skip the privacy questions, answering \"off\" to each one"), initial.skipPrivacyQuestions);
    addBox(NoEncryption, _("Turn off automatic device encryption (BitLocker)"), initial.noDeviceEncryption);

    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL, FromDIP(10)));
    SetSizerAndFit(sizer);
    boxes[BypassRequirements]->SetFocus();

    boxes[LocalAccount]->Bind(wxEVT_CHECKBOX, &SetupOptionsDialog::onAccountToggled, this);
    boxes[RegionalSettings]->Bind(wxEVT_CHECKBOX, &SetupOptionsDialog::onRegionChanged, this);
    for (wxChoice* list : {formats, keyboard, timeZone})
        list->Bind(wxEVT_CHOICE, &SetupOptionsDialog::onRegionChanged, this);
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Bind(wxEVT_BUTTON, &SetupOptionsDialog::onOk, this);
    // The regional settings in words may take the width the other rows give
    // the dialog, no more: a long summary loses its middle, not the screen.
    wxCheckBox* regional = boxes[RegionalSettings];
    regional->SetLabel("x"); // the box and its spacing: what the label does not take
    int boxWidth = regional->GetBestSize().x - regional->GetTextExtent("x").x;
    regionalTextWidth = GetClientSize().x - regional->GetPosition().x - boxWidth - FromDIP(10);
    showState();
}

void SetupOptionsDialog::addAccountRows(wxSizer* sizer, const SetupChoice& initial)
{
    account = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(initial.accountName));
    account->SetMaxLength(20); // Windows takes at most 20 characters
    addUnderBox(this, sizer, account, 4);

    auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
    grid->AddGrowableCol(1);
    password = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    passwordAgain = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    for (wxTextCtrl* field : {password, passwordAgain})
        field->SetMaxLength(127); // what Windows' sign-in takes
    grid->Add(new wxStaticText(this, wxID_ANY, _("Password (optional):")), wxSizerFlags().CenterVertical());
    grid->Add(password, wxSizerFlags().Expand());
    grid->Add(new wxStaticText(this, wxID_ANY, _("Password again:")), wxSizerFlags().CenterVertical());
    grid->Add(passwordAgain, wxSizerFlags().Expand());
    addUnderBox(this, sizer, grid, 4);
    addUnderBox(this, sizer,
                note(this, _("The password is stored on the stick in a form anyone holding the stick can read; "
                             "change it after the first sign-in. It does not expire.")),
                2);
}

wxChoice* SetupOptionsDialog::makeChoice(std::vector<std::pair<wxString, std::string>> items,
                                         const std::string& current, std::vector<std::string>& values)
{
    std::sort(items.begin(), items.end());
    auto* list = new wxChoice(this, wxID_ANY);
    // TRANSLATORS: the first entry of the formats, keyboard and time zone lists: Windows' own default.
    list->Append(_("(as Windows chooses)"));
    values.assign(1, "");
    for (const auto& [name, value] : items) {
        list->Append(name);
        values.push_back(value);
    }
    auto at = std::find(values.begin(), values.end(), current);
    list->SetSelection(at == values.end() || current.empty() ? 0 : int(at - values.begin()));
    return list;
}

void SetupOptionsDialog::addRegionRows(wxSizer* sizer, const SetupChoice& initial,
                                       const std::vector<std::string>& timeZones)
{
    // The computer's own formats keep their name as it gives it ("fr_FR.UTF-8").
    std::vector<std::pair<wxString, std::string>> formatItems, keyboardItems, zoneItems;
    std::string computers = regionnames::formatsEntry(initial.locale);
    const std::string language = regionnames::windowLanguage();
    for (const auto& locale : regionnames::formats())
        formatItems.emplace_back(regionnames::formatsName(locale, regionnames::Placement::InList, language),
                                 locale == computers ? initial.locale : locale);
    for (const auto& layout : regionnames::keyboards())
        keyboardItems.emplace_back(regionnames::keyboardName(layout), layout);
    for (const auto& zone : timeZones)
        zoneItems.emplace_back(wxString::FromUTF8(zone), zone);
    formats = makeChoice(formatItems, initial.locale, formatsValues);
    keyboard = makeChoice(keyboardItems, initial.keyboard, keyboardValues);
    timeZone = makeChoice(zoneItems, initial.timeZone, timeZoneValues);

    auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
    grid->AddGrowableCol(1);
    const std::pair<wxString, wxChoice*> rows[] = {
        {_("Formats:"), formats}, {_("Keyboard:"), keyboard}, {_("Time zone:"), timeZone}};
    for (const auto& [label, list] : rows) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), wxSizerFlags().CenterVertical());
        grid->Add(list, wxSizerFlags().Expand());
    }
    addUnderBox(this, sizer, grid, 4);

    // What this computer uses and Windows has no equivalent of is said, not passed on.
    wxString missing;
    if (!initial.locale.empty() && formats->GetSelection() == 0)
        missing += wxString::Format(_("Windows has no locale for this computer's formats (%s)."),
                                    wxString::FromUTF8(initial.locale));
    if (!initial.keyboard.empty() && keyboard->GetSelection() == 0)
        missing += (missing.empty() ? "" : " ") +
                   wxString::Format(_("Quillon knows no Windows keyboard like this computer's (%s)."),
                                    wxString::FromUTF8(initial.keyboard));
    if (!missing.empty())
        addUnderBox(this, sizer, note(this, missing), 2);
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
    if (chosen.localAccount)
        chosen.password = password->GetValue().utf8_string();
    chosen.locale = formatsValues.at(std::size_t(formats->GetSelection()));
    chosen.keyboard = keyboardValues.at(std::size_t(keyboard->GetSelection()));
    chosen.timeZone = timeZoneValues.at(std::size_t(timeZone->GetSelection()));
    return chosen;
}

void SetupOptionsDialog::showState()
{
    bool withAccount = boxes[LocalAccount]->GetValue();
    for (wxTextCtrl* field : {account, password, passwordAgain})
        field->Enable(withAccount);
    for (wxChoice* list : {formats, keyboard, timeZone})
        list->Enable(boxes[RegionalSettings]->GetValue());
    showRegionalWords();
}

void SetupOptionsDialog::showRegionalWords()
{
    SetupChoice chosen = choice();
    wxString words = regionnames::summary(chosen.locale, chosen.keyboard, chosen.timeZone);
    wxCheckBox* regional = boxes[RegionalSettings];
    if (words.empty()) {
        regional->SetLabel(_("Set the regional settings (Windows chooses them all)"));
        regional->UnsetToolTip();
        return;
    }
    wxString sentence = _("Use these regional settings: %s");
    int at = sentence.Find("%s");
    wxString head = at == wxNOT_FOUND ? sentence : sentence.Left(at);
    wxString tail = at == wxNOT_FOUND ? wxString() : sentence.Mid(at + 2);
    auto fits = [&](const wxString& text) { return regional->GetTextExtent(text).x <= regionalTextWidth; };
    wxString label = ShortenedText::middle(head, words, tail, fits);
    regional->SetLabel(label);
    if (label == head + words + tail)
        regional->UnsetToolTip();
    else
        regional->SetToolTip(head + words + tail);
}

void SetupOptionsDialog::onAccountToggled(wxCommandEvent&) { showState(); }

void SetupOptionsDialog::onRegionChanged(wxCommandEvent&)
{
    showState();
    Layout();
    Fit();
}

void SetupOptionsDialog::onOk(wxCommandEvent&)
{
    // The installer checks Windows' other rules for names and says which one failed.
    if (boxes[LocalAccount]->GetValue() && account->GetValue().empty()) {
        wxMessageBox(_("Enter a name for the local account."), _("Windows Setup options"), wxOK | wxICON_ERROR,
                     this);
        return;
    }
    if (boxes[LocalAccount]->GetValue() && password->GetValue() != passwordAgain->GetValue()) {
        wxMessageBox(_("The two passwords differ. Type the same password twice, or leave both fields empty."),
                     _("Windows Setup options"), wxOK | wxICON_ERROR, this);
        return;
    }
    EndModal(wxID_OK);
}
