#include "gui/MainFrame.h"

MainFrame::MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style)
{
}

MainFrame::~MainFrame() = default;

bool MainFrame::showAllDrives() const { return false; }
