#ifndef QUILLON_GUI_FAILUREREPORT_H
#define QUILLON_GUI_FAILUREREPORT_H

#include <cstddef>
#include <wx/string.h>

class wxWindow;

/// The text of the failure box, kept small enough for the screen: the
/// heading and exit code, then the log's last lines. When lines are left out
/// or cut, the whole log goes to a file of the user's cache folder, which
/// the text names.
class FailureReport {
public:
    /// `log` is the installer's text lines, each followed by "\n".
    FailureReport(long exitCode, const wxString& log);

    /// The box text with at most `rows` lines of the log (one at least: the
    /// last line, which says what went wrong, is always there). Saves the
    /// whole log into `folder` when not all of it is shown whole.
    wxString message(int rows, const wxString& folder);

    /// Lines (each ending in "\n") put between the heading and the exit
    /// code, and always shown: a run over several sticks lists each one's
    /// result there.
    void listFirst(const wxString& lines) { listed = lines; }

    /// The file that holds the whole log; empty when it was not needed.
    const wxString& savedLog() const { return saved; }

    /// How many lines of log fit in a box on the screen that shows `parent`.
    static int rowsThatFit(const wxWindow* parent);
    /// $XDG_CACHE_HOME/quillon (when absolute), else ~/.cache/quillon; empty
    /// without an absolute HOME.
    static wxString cacheFolder();

    /// Lines longer than this many characters are cut in the box.
    static constexpr std::size_t widestLine = 160;

private:
    /// Writes the log into a new file of `folder`; false with `error` set when it fails.
    bool save(const wxString& folder, wxString& error);

    long code;
    wxString log;
    wxString listed;
    wxString saved;
};

#endif
