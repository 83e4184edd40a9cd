#include "gui/MainFrame.h"

#include "app/locateDataFile.h"
#include "gui/DialogAbout.h"
#include "gui/MainPanel.h"
#include "gui/NativeLook.h"

#include <algorithm>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>

const wxSize MainFrame::smallestSize(300, 300);

MainFrame::MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style)
{
    const wxString iconPath = locateDataFile("data/icon.png");
    if (wxFileExists(iconPath))
        SetIcon(wxIcon(iconPath, wxBITMAP_TYPE_PNG));

    wxMenu* fileMenu = new wxMenu(wxString(), 0);
    // Only the words are a catalog key: the shortcut survives any translation.
    showAllItem = fileMenu->Append(wxID_ANY, _("Show all drive") + "\tCtrl+A",
                                   _("Show all drives, even those not detected as USB stick."), wxITEM_CHECK);
    checksumItem = fileMenu->Append(wxID_ANY, _("SHA-256 checksum of the disk image..."),
                                    _("Computes the checksum of the chosen disk image, to compare it with the one "
                                      "its download page gives."),
                                    wxITEM_NORMAL);
    // The key is written in UTF-8 (its ellipsis), whatever the C library's locale.
    static const char severalKey[] = wxTRANSLATE("Install on several sticks…");
    severalItem = fileMenu->Append(wxID_ANY, wxGetTranslation(wxString::FromUTF8(severalKey)),
                                   _("Writes the chosen Windows medium onto several sticks in one run."), wxITEM_NORMAL);
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, wxString(), wxString(), wxITEM_NORMAL);

    wxMenu* helpMenu = new wxMenu(wxString(), 0);
    helpMenu->Append(wxID_ABOUT, wxString(), wxString(), wxITEM_NORMAL);

    menuBar = new wxMenuBar(0);
    menuBar->Append(fileMenu, _("&File"));
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);

    // The check item exists by now: the panel's first discovery asks for it.
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    mainPanel = new MainPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    sizer->Add(mainPanel, 1, wxEXPAND | wxALL, 4);
    SetSizer(sizer);

    // The toolkit chose the items' ids, so they are read back from the items.
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MainPanel::onShowAllDrives, mainPanel, showAllItem->GetId());
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MainPanel::onChecksum, mainPanel, checksumItem->GetId());
    Bind(wxEVT_UPDATE_UI, &MainPanel::onChecksumUpdate, mainPanel, checksumItem->GetId());
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MainPanel::onInstallSeveral, mainPanel, severalItem->GetId());
    Bind(wxEVT_UPDATE_UI, &MainPanel::onInstallSeveralUpdate, mainPanel, severalItem->GetId());
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MainFrame::onQuit, this, wxID_EXIT);
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MainFrame::onAbout, this, wxID_ABOUT);
    // As wide as the device labels need, from the start.
    fitContent();
}

MainFrame::~MainFrame() = default;

bool MainFrame::showAllDrives() const
{
    return showAllItem->IsChecked();
}

int MainFrame::checksumId() const
{
    return checksumItem->GetId();
}

int MainFrame::severalId() const
{
    return severalItem->GetId();
}

wxSize MainFrame::smallestUsableSize(const wxSize& atLeast) const
{
    // The sizer's minimum is the client area's; the menu bar and the frame's
    // own decorations come on top.
    const wxSize fitting = ClientToWindowSize(GetSizer()->GetMinSize());
    return wxSize(std::max(atLeast.x, fitting.x), std::max(atLeast.y, fitting.y));
}

void MainFrame::fitContent()
{
    if (!GetSizer())
        return; // still being built: fitted at the end of the constructor
    const wxSize smallest = smallestUsableSize(smallestSize);
    SetMinSize(smallest);
    const wxSize now = GetSize();
    if (now.x < smallest.x || now.y < smallest.y)
        SetSize(wxSize(std::max(now.x, smallest.x), std::max(now.y, smallest.y)));
}

bool MainFrame::Show(bool show)
{
    if (show)
        NativeLook::presetAllocation(this);
    return wxFrame::Show(show);
}

void MainFrame::onQuit(wxCommandEvent&)
{
    Close(true);
}

void MainFrame::onAbout(wxCommandEvent&)
{
    DialogAbout dialog(this, wxID_ANY, _("About"), wxDefaultPosition, wxSize(475, 340), wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
}
