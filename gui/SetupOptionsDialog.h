#ifndef QUILLON_GUI_SETUPOPTIONSDIALOG_H
#define QUILLON_GUI_SETUPOPTIONSDIALOG_H

#include "gui/SetupChoice.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

/// Asked after Install for Windows 11 media, before the erase question: a
/// check box for each Windows Setup option; the local account's name and
/// password (twice, hidden); the regional settings, filled from this
/// computer, shown in words and open to change. OK goes on with the options
/// ticked; Cancel runs nothing.
class SetupOptionsDialog : public wxDialog {
public:
    enum Option { BypassRequirements, NoOnlineAccount, LocalAccount, RegionalSettings, SkipPrivacy, NoEncryption };

    /// `initial` holds this computer's regional settings; `timeZones` are the
    /// zones offered (IANA names).
    SetupOptionsDialog(wxWindow* parent, const SetupChoice& initial, const std::vector<std::string>& timeZones);

    /// What is ticked, typed and chosen now.
    SetupChoice choice() const;

    wxCheckBox* checkBox(Option option) const { return boxes[option]; }
    wxTextCtrl* accountField() const { return account; }
    wxTextCtrl* passwordField() const { return password; }
    wxTextCtrl* passwordAgainField() const { return passwordAgain; }
    wxChoice* formatsChoice() const { return formats; }
    wxChoice* keyboardChoice() const { return keyboard; }
    wxChoice* timeZoneChoice() const { return timeZone; }

private:
    void addAccountRows(wxSizer* sizer, const SetupChoice& initial);
    void addRegionRows(wxSizer* sizer, const SetupChoice& initial, const std::vector<std::string>& timeZones);
    /// A choice of "(as Windows chooses)" and `names`, `values[i]` standing for
    /// `names[i]`; `current` selected, or the first when it is not there.
    wxChoice* makeChoice(std::vector<std::pair<wxString, std::string>> items, const std::string& current,
                         std::vector<std::string>& values);
    void onAccountToggled(wxCommandEvent& event);
    void onRegionChanged(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);
    void showState();
    /// The regional settings in words, in the check box's label.
    void showRegionalWords();

    wxCheckBox* boxes[6] = {};
    wxTextCtrl* account = nullptr;
    wxTextCtrl* password = nullptr;
    wxTextCtrl* passwordAgain = nullptr;
    wxChoice* formats = nullptr;
    wxChoice* keyboard = nullptr;
    wxChoice* timeZone = nullptr;
    std::vector<std::string> formatsValues, keyboardValues, timeZoneValues;
    int regionalTextWidth = 0; ///< pixels the regional settings' words may take
};

#endif
