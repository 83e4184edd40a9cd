#ifndef QUILLON_GUI_CHECKSUMDIALOG_H
#define QUILLON_GUI_CHECKSUMDIALOG_H

#include <memory>
#include <string>
#include <wx/dialog.h>

class AsyncCommand;
class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

/// The SHA-256 checksum of a disk image, which people compare with the one
/// its download page publishes: `quillon --forGui --inspect --sha256` reads
/// the whole image as the desktop user, in the background, with its
/// progress on the gauge. Cancel stops it; the result is selectable for
/// copying.
class ChecksumDialog : public wxDialog {
public:
    enum class State { Reading, Done, Failed };

    /// Starts reading `source` (its path in bytes) at once; `name` is what
    /// the dialog calls it.
    ChecksumDialog(wxWindow* parent, const std::string& source, const wxString& name);
    ~ChecksumDialog() override;

    State state() const { return now; }
    /// The 64 hexadecimal digits, once done.
    wxString checksum() const;

    wxGauge* gauge() const { return bar; }
    wxStaticText* status() const { return said; }
    wxTextCtrl* result() const { return digits; }
    wxButton* button() const { return closer; }

private:
    void onLine(const std::string& line);
    void onEnd(int waitStatus);
    void onCancel(wxCommandEvent& event);
    void showFailure(const wxString& why);

    State now = State::Reading;
    wxString error;
    wxString found;
    wxStaticText* said = nullptr;
    wxGauge* bar = nullptr;
    wxTextCtrl* digits = nullptr;
    wxButton* closer = nullptr;
    std::unique_ptr<AsyncCommand> command;
};

#endif
