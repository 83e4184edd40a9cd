/*
 * Builds one check box per stick and lets the Install button follow them. The constructor fills
 * the list and starts with Install disabled; each click then recounts the choice through the same
 * method the caller uses to read it. Positions in the list of boxes match those in the vector
 * passed in, which is what gives the returned indexes their meaning.
 */
#include "gui/SeveralSticksDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

SeveralSticksDialog::SeveralSticksDialog(wxWindow* parent, const wxString& medium, const std::vector<Stick>& sticks)
    : wxDialog(parent, wxID_ANY, _("Install on several sticks"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE)
{
    auto* layout = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(12);
    layout->Add(new wxStaticText(this, wxID_ANY, medium), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    // TRANSLATORS: above the list of sticks, each with a check box.
    layout->Add(new wxStaticText(this, wxID_ANY, _("Write it onto these sticks, all in one run:")), 0,
                wxLEFT | wxRIGHT | wxTOP, gap);
    auto* list = new wxBoxSizer(wxVERTICAL);
    for (const Stick& stick : sticks) {
        auto* box = new wxCheckBox(this, wxID_ANY, stick.row);
        // Its row says why: "too small: needs 1.5 GiB".
        box->Enable(!stick.tooSmall);
        box->Bind(wxEVT_CHECKBOX, &SeveralSticksDialog::onChecked, this);
        // Boxes of sticks that are too small are kept too, so no index shifts: with the second of
        // three disabled, checking the third yields 2.
        checks.push_back(box);
        list->Add(box, 0, wxTOP, FromDIP(6));
    }
    layout->Add(list, 0, wxLEFT | wxRIGHT, gap + FromDIP(8));

    wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    // Found by its id among the dialog's children; it starts disabled since no box is checked yet.
    install = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
    if (install) {
        install->SetLabel(_("Install"));
        install->Disable();
    }
    layout->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(layout);
    CentreOnParent();
}

void SeveralSticksDialog::onChecked(wxCommandEvent&)
{
    if (install)
        install->Enable(!chosen().empty());
}

std::vector<std::size_t> SeveralSticksDialog::chosen() const
{
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (checks[i]->IsEnabled() && checks[i]->IsChecked())
            indexes.push_back(i);
    return indexes;
}
