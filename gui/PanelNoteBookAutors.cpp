#include "gui/PanelNoteBookAutors.h"

#include "app/locateDataFile.h"

#include <wx/bitmap.h>
#include <wx/filefn.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

PanelNoteBookAutors::PanelNoteBookAutors(wxWindow* parent, wxWindowID id, const wxString& credit,
                                         const wxString& logoFile, const wxString& webAddress, const wxPoint& pos,
                                         const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style)
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, credit, wxDefaultPosition, wxDefaultSize, 0), 0, wxALL, 5);

    if (!webAddress.empty()) {
        // No link handler: a click opens the desktop's browser.
        sizer->Add(new wxHyperlinkCtrl(this, wxID_ANY, webAddress, webAddress, wxDefaultPosition, wxDefaultSize,
                                       wxHL_DEFAULT_STYLE),
                   0, wxLEFT | wxBOTTOM, 5);
    }

    if (!logoFile.empty()) {
        const wxString path = locateDataFile(logoFile);
        if (wxFileExists(path)) {
            const wxBitmap logo(wxImage(path, wxBITMAP_TYPE_PNG), -1);
            sizer->Add(new wxStaticBitmap(this, wxID_ANY, logo, wxDefaultPosition, wxDefaultSize, 0), 0, wxLEFT, 5);
        }
    }

    SetSizer(sizer);
}

PanelNoteBookAutors::~PanelNoteBookAutors() = default;
