#ifndef QUILLON_GUI_INSTALLPROGRESS_H
#define QUILLON_GUI_INSTALLPROGRESS_H

#include <string>
#include <wx/string.h>

class wxProgressDialog;
class wxStaticText;
class wxWindow;

/// The progress dialog of one installation run and its log: applies the
/// installer's output lines to the dialog one at a time.
class InstallProgress {
public:
    /// Creates and shows the application-modal progress dialog over `dialogParent`,
    /// as wide as the installer's longest lines; the cancel question is asked
    /// over `questionParent`.
    InstallProgress(wxWindow* dialogParent, wxWindow* questionParent);
    /// Destroys the dialog if destroy() was not called.
    ~InstallProgress();
    InstallProgress(const InstallProgress&) = delete;
    InstallProgress& operator=(const InstallProgress&) = delete;

    /// Handles one output line (without its line end): percentage, pulse,
    /// text or nothing. When the user pressed Cancel and confirms, ends the
    /// process with status 1 and does not return.
    void handle(const std::string& line);

    /// Destroys the dialog.
    void destroy();

    /// Every text line so far, each followed by "\n".
    const wxString& log() const { return text; }
    /// The dialog, while it exists; null after destroy().
    wxProgressDialog* dialog() const { return progress; }

    /// The number shown after "Exit code: " for a wait status as pclose gives
    /// it: the exit code for a normal end, 128 + the signal number (as shells
    /// report it) for a command ended by a signal, -1 when there is no status.
    static long exitCode(int waitStatus);

private:
    /// Asks whether to cancel after Update or Pulse reported the Cancel button.
    void confirmCancel();
    /// Gives the message one width for the whole run.
    void keepOneWidth();
    /// A text line as the message shows it: shortened to its width.
    wxString fitted(const std::string& line) const;

    wxWindow* questionParent;
    wxProgressDialog* progress = nullptr;
    wxStaticText* message = nullptr;
    int messageWidth = 0;
    wxString text;
};

#endif
