/*
 * Builds the about window: a header with icon, name and version, a notebook with the developer and
 * licence pages, and an OK button. All of it happens in the constructor. The controls are children
 * of the dialog or the notebook, which destroy them, while the sizers only place them. The outer
 * sizer is handed to the dialog last, once it is filled.
 */
#include "gui/DialogAbout.h"

#include "app/locateDataFile.h"
#include "gui/PanelNoteBookAutors.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

wxString licenceText()
{
    // TRANSLATORS: the GNU GPL notice, one line per paragraph; each %s is the program name.
    const wxString notice =
        _("%s is free software: you can redistribute it and/or modify it under the terms of the GNU General "
          "Public License as published by the Free Software Foundation, either version 3 of the License, or "
          "(at your option) any later version.\n\n"
          "%s is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
          "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU General Public "
          "License for more details.\n\n"
          "You should have received a copy of the GNU General Public License along with %s.  If not, see "
          "<https://www.gnu.org/licenses/>.");
    const wxString name = _("Quillon");
    // The name is passed once for each of the three %s; a translation with more of them would ask
    // for arguments that are not there.
    return wxString::Format(notice, name, name, name);
}

} // namespace

DialogAbout::DialogAbout(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Default sizes set neither a minimum nor a maximum.
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* header = new wxBoxSizer(wxHORIZONTAL);

    const wxString iconPath = locateDataFile("data/icon.png");
    // An empty path, returned after the user has been told, fails this test too, and the header is
    // then built without a picture.
    if (wxFileExists(iconPath)) {
        // Only the control is 48 x 48; the picture is shown as it is.
        const wxBitmap icon(wxImage(iconPath, wxBITMAP_TYPE_PNG), -1);
        iconBitmap = new wxStaticBitmap(this, wxID_ANY, icon, wxDefaultPosition, wxSize(48, 48), 0);
        header->Add(iconBitmap, 0, wxALL, 5);
    }

    wxBoxSizer* textColumn = new wxBoxSizer(wxVERTICAL);
    titleText = new wxStaticText(this, wxID_ANY, _("Quillon"), wxDefaultPosition, wxDefaultSize, 0);
    titleText->SetFont(wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Sans"));
    titleText->SetForegroundColour(wxColour(0, 60, 118));
    textColumn->Add(titleText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    // The version number is a catalog text too, so a translation may change it.
    versionText = new wxStaticText(this, wxID_ANY, wxString::Format(_("Version %s"), _("1.0.10")),
                                   wxDefaultPosition, wxDefaultSize, 0);
    versionText->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Sans"));
    versionText->SetForegroundColour(wxColour(69, 141, 196));
    textColumn->Add(versionText, 0, wxLEFT, 50);

    // With no side flag the border of 5 has no effect; the spacing comes from the column's own
    // items.
    header->Add(textColumn, 0, 0, 5);
    mainSizer->Add(header, 0, wxEXPAND, 5);

    notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    // Pages must have the notebook as their parent. The final true makes this the page shown
    // first.
    notebook->AddPage(new PanelNoteBookAutors(notebook, wxID_ANY, "Made by the Quillon project",
                                              "data/orrin-logo.png", "https://quillon.example.org",
                                              wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
                      _("Developer"), true);
    notebook->AddPage(new wxTextCtrl(notebook, wxID_ANY, licenceText(), wxDefaultPosition, wxDefaultSize,
                                     wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator),
                      _("License"), false);
    // Proportion 1 gives the notebook all spare height; the header and the button keep their own.
    mainSizer->Add(notebook, 1, wxEXPAND | wxALL, 5);

    // With an empty label the toolkit supplies its standard text for wxID_OK, and the dialog's
    // default handling of that id closes it.
    okButton = new wxButton(this, wxID_OK, wxString(), wxDefaultPosition, wxDefaultSize, 0);
    mainSizer->Add(okButton, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 5);
    okButton->SetFocus();

    SetSizer(mainSizer);
    // Places the controls within the size the caller passed; nothing here fits the window to its
    // contents.
    Layout();
}

// The child windows and sizers go with the dialog, so nothing is deleted by hand.
DialogAbout::~DialogAbout() = default;
