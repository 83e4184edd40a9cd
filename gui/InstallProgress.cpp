#include "gui/InstallProgress.h"

#include "app/stringConversions.h"
#include "gui/ShortenedText.h"
#include "process/ProgressLine.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

namespace {

/// About the longest line the installer prints while it runs (not shown:
/// only its width is taken).
const char widestLine[] = "Verified 888.8 GiB of 888.8 GiB at 888.8 MiB/s, 88:88 left";

wxStaticText* messageOf(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return text;
    return nullptr;
}

} // namespace

InstallProgress::InstallProgress(wxWindow* dialogParent, wxWindow* questionParent)
    : questionParent(questionParent)
{
    progress = new wxProgressDialog(_("Installing..."), _("Please wait..."), 100, dialogParent,
                                    wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH);
    keepOneWidth();
}

void InstallProgress::keepOneWidth()
{
    // The dialog grows by itself whenever a line is wider than the one
    // before, which leaves a strip unpainted for a moment each time. Its
    // message gets one width for the whole run instead, and each line is
    // shortened in its middle to that width.
    message = messageOf(progress);
    if (!message)
        return;
    message->SetWindowStyleFlag(message->GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    const int wanted = message->GetTextExtent(widestLine).x * 11 / 10;
    messageWidth = std::min(wanted, wxDisplay(progress).GetClientArea().width * 8 / 10);
    message->SetMinSize(wxSize(messageWidth, message->GetBestSize().y));
    progress->Fit();
    progress->CentreOnParent();
}

wxString InstallProgress::fitted(const std::string& line) const
{
    const wxString text = fromUtf8(line);
    if (!message)
        return text;
    return ShortenedText::middle(wxString(), text, wxString(),
                                 [this](const wxString& shown) { return message->GetTextExtent(shown).x <= messageWidth; });
}

InstallProgress::~InstallProgress()
{
    destroy();
}

void InstallProgress::destroy()
{
    if (progress)
        progress->Destroy();
    progress = nullptr;
}

void InstallProgress::handle(const std::string& line)
{
    const ProgressLine parsed = ProgressLine::classify(line);
    switch (parsed.kind) {
    case ProgressLine::Kind::Ignored:
        return;
    case ProgressLine::Kind::Percentage:
        // The gauge rejects negative values with an assertion box that would
        // stop the run, so they show as 0. An empty message keeps the shown one.
        if (!progress->Update(static_cast<int>(std::max(0L, parsed.value)), wxString()))
            confirmCancel();
        return;
    case ProgressLine::Kind::Pulse:
        if (!progress->Pulse(wxString()))
            confirmCancel();
        return;
    case ProgressLine::Kind::Text:
        if (!progress->Pulse(fitted(line)))
            confirmCancel();
        // Logged even when the user asked to cancel and then chose to go on.
        text += fromUtf8(line + "\n");
        return;
    }
}

void InstallProgress::confirmCancel()
{
    const int answer = wxMessageBox(_("Are you sure you want to cancel the insatallation ?"), _("Cancel"),
                                    wxYES_NO | wxICON_QUESTION, questionParent);
    if (answer == wxNO) {
        progress->Resume();
        // The closed box hands the focus back to its own parent, which the
        // dialog keeps disabled; without a window manager the main window
        // even comes up over the dialog.
        progress->Raise();
        if (wxWindow* cancel = progress->FindWindow(wxID_CANCEL))
            cancel->SetFocus();
        return;
    }
    // Closing the box without a choice counts as yes. The installer is left
    // to itself: it is root's child now and handles the broken pipe alone.
    std::exit(1);
}

long InstallProgress::exitCode(int waitStatus)
{
    if (waitStatus == -1)
        return -1;
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}
