/*
 * Runs the inspection command in the background and shows the digest it prints. The constructor
 * builds the controls before starting the command, whose lines go to onLine and whose end goes to
 * onEnd. onLine only stores the digest or the error text and moves the gauge; onEnd chooses
 * between Done and Failed, so a digest counts only after a clean exit.
 */
#include "gui/ChecksumDialog.h"

#include "app/stringConversions.h"
#include "process/AsyncCommand.h"
#include "process/ProgressLine.h"

#include <algorithm>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stockitem.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Lower case only: a digest with 'A' to 'F' is refused, `found` stays empty and onEnd reports a
// failure.
bool isHexDigest(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

ChecksumDialog::ChecksumDialog(wxWindow* parent, const std::string& source, const wxString& name)
    : wxDialog(parent, wxID_ANY, _("Checksum of the disk image"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* file = new wxStaticText(this, wxID_ANY, name, wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    file->SetFont(file->GetFont().Bold());
    sizer->Add(file, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    said = new wxStaticText(this, wxID_ANY, _("Reading the whole disk image..."));
    sizer->Add(said, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    bar = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    sizer->Add(bar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    digits = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    digits->SetFont(wxFont(wxFontInfo(digits->GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));
    // The 64 digits whole, whatever the font; the name is cut first.
    const wxSize digitsSize = digits->GetSizeFromTextSize(digits->GetTextExtent(wxString('0', 66)).x);
    digits->SetMinSize(digitsSize);
    file->SetMinSize(wxSize(digitsSize.x, -1));
    sizer->Add(digits, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    // With an empty label the stock id supplies the Cancel text. The id stays wxID_CANCEL when the
    // label later becomes Close, so both go through onCancel.
    closer = new wxButton(this, wxID_CANCEL, wxString());
    sizer->Add(closer, 0, wxALIGN_RIGHT | wxALL, 12);
    SetSizerAndFit(sizer);
    CentreOnParent();

    closer->Bind(wxEVT_BUTTON, &ChecksumDialog::onCancel, this);
    command = std::make_unique<AsyncCommand>(
        std::vector<std::string>{"quillon", "--forGui", "--inspect", "--sha256", source}, ChildProcess::Stderr::Merged,
        [this](const std::string& line) { onLine(line); }, [this](int waitStatus) { onEnd(waitStatus); });
}

// Defaulted here because unique_ptr needs the complete AsyncCommand to delete it. `command` is
// declared last and so destroyed first, before the strings its callbacks write.
ChecksumDialog::~ChecksumDialog() = default;

wxString ChecksumDialog::checksum() const
{
    // onLine may have filled `found` already; it is withheld until the command has ended well.
    return now == State::Done ? found : wxString();
}

void ChecksumDialog::onLine(const std::string& line)
{
    static const std::string digest = "sha256=", failure = "Error: ";
    if (line.compare(0, digest.size(), digest) == 0 && isHexDigest(line.substr(digest.size()))) {
        found = line.substr(digest.size());
        return;
    }
    if (line.compare(0, failure.size(), failure) == 0) {
        error = fromUtf8(line.substr(failure.size()));
        return;
    }
    const ProgressLine parsed = ProgressLine::classify(line);
    if (parsed.kind == ProgressLine::Kind::Percentage)
        bar->SetValue(static_cast<int>(std::clamp(parsed.value, 0L, 100L)));
}

void ChecksumDialog::onEnd(int waitStatus)
{
    // -1 is ruled out before the macros read the value as a wait status; the exit code has a
    // meaning only after a normal exit.
    const bool exited = waitStatus != -1 && WIFEXITED(waitStatus);
    if (!exited || WEXITSTATUS(waitStatus) != 0 || found.empty()) {
        showFailure(error);
        return;
    }
    now = State::Done;
    bar->SetValue(100);
    said->SetLabel(_("SHA-256 checksum:"));
    digits->SetValue(found);
    digits->SetFocus();
    digits->SelectAll();
    closer->SetLabel(wxGetStockLabel(wxID_CLOSE));
}

void ChecksumDialog::showFailure(const wxString& why)
{
    now = State::Failed;
    const wxString failed = _("The disk image could not be read to the end.");
    said->SetLabel(why.empty() ? failed : failed + "\n" + why);
    closer->SetLabel(wxGetStockLabel(wxID_CLOSE));
    // The reason adds a line to the label, so the dialog is sized again.
    GetSizer()->Fit(this);
}

void ChecksumDialog::onCancel(wxCommandEvent&)
{
    // Stopped now rather than when the dialog goes: it may read for minutes.
    command.reset();
    // EndModal is valid only while the dialog runs modally.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
