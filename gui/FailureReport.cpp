#include "gui/FailureReport.h"

#include "app/stringConversions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/window.h>

namespace {

// A final "\n" adds no empty entry, but blank lines inside the log are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<wxString> linesOf(const wxString& log)
{
    std::vector<wxString> lines;
    std::size_t start = 0;
    while (start < log.length()) {
        std::size_t end = log.find('\n', start);
        if (end == wxString::npos)
            end = log.length();
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Makes each missing folder of `path` (absolute), readable by the user alone.
bool makeFolders(const std::string& path)
{
    // The search starts at 1 to skip the root slash. For "/a/b" it makes "/a", then the whole path
    // once no slash is left. EEXIST counts as success, so existing folders are passed over.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round continues from what is already
        // done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FailureReport::FailureReport(long exitCode, const wxString& installerLog) : code(exitCode), log(installerLog) {}

wxString FailureReport::message(int rows, const wxString& folder)
{
    // TRANSLATORS: "Exit code: " is followed by a number, "Log:" by the installer's lines.
    // The listed lines stand apart, and take rows of their own.
    const wxString list = listed.empty() ? wxString() : "\n" + listed + "\n";
    rows -= static_cast<int>(linesOf(list).size());
    wxString text = _("Installation failed !") + "\n" + list + _("Exit code: ") + decimal(code) + "\n" + _("Log:") + "\n";
    const std::vector<wxString> lines = linesOf(log);
    // One row goes to the note about what is left out, when there is one.
    std::size_t shown = lines.size();
    if (lines.size() > static_cast<std::size_t>(std::max(rows, 1)))
        shown = static_cast<std::size_t>(std::max(rows - 1, 1));
    const std::size_t first = lines.size() - shown;
    const bool cut = std::any_of(lines.begin() + static_cast<long>(first), lines.end(),
                                 [](const wxString& line) { return line.length() > widestLine; });

    if (first > 0 || cut) {
        wxString error;
        if (save(folder, error))
            // TRANSLATORS: %lu is a number of lines, %s a file path.
            text += wxString::Format(_("[Earlier lines left out: %lu. The whole log is in %s]"),
                                     static_cast<unsigned long>(first), saved) + "\n";
        else
            // TRANSLATORS: %lu is a number of lines, %s the reason the log could not be saved.
            text += wxString::Format(_("[Earlier lines left out: %lu. The whole log could not be saved: %s]"),
                                     static_cast<unsigned long>(first), error) + "\n";
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (lines[i].length() > widestLine)
            text += lines[i].substr(0, widestLine) + wxString::FromUTF8("\xe2\x80\xa6") + "\n";
        else
            text += lines[i] + "\n";
    }
    return text;
}

bool FailureReport::save(const wxString& folder, wxString& error)
{
    const std::string dir = toUtf8(folder);
    if (dir.empty() || dir[0] != '/') {
        error = _("no cache folder (HOME is not set)");
        return false;
    }
    if (!makeFolders(dir)) {
        error = fromUtf8(dir) + ": " + fromUtf8(std::strerror(errno));
        return false;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A new file each time: an earlier log is never overwritten, and a link
    // planted under the name is not followed.
    for (int attempt = 1; attempt < 100; ++attempt) {
        // A second log within the same second gets "-2" before ".log", and so on up to "-99".
        std::string path = dir + "/install-" + stamp;
        if (attempt > 1)
            path += "-" + std::to_string(attempt);
        path += ".log";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // The error is kept here because close may overwrite errno. A failing close counts too,
        // since some file systems report write errors only then.
        int failure = writeAll(fd, toUtf8(log)) ? 0 : errno;
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure != 0) {
            ::unlink(path.c_str());
            // unlink may have changed errno, which the shared error text after the loop reads.
            errno = failure;
            break;
        }
        saved = fromUtf8(path);
        return true;
    }
    error = fromUtf8(dir) + ": " + fromUtf8(std::strerror(errno));
    return false;
}

int FailureReport::rowsThatFit(const wxWindow* parent)
{
    const int index = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    // A character height of 16 gives 21 pixels a line; a usable height of 1080 then gives 51 - 16
    // = 35 rows, of which 26 are returned. Small screens still get 3.
    const int lineHeight = (parent ? parent->GetCharHeight() : 16) * 5 / 4 + 1;
    // The box's title bar, icon, heading, the note and its button take about
    // a dozen lines' worth; wrapped lines take another few.
    const int rows = display.GetClientArea().GetHeight() / lineHeight - 16;
    return std::max(rows * 3 / 4, 3);
}

wxString FailureReport::cacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value is passed over in favour of HOME, since save accepts absolute folders only.
    if (cache && cache[0] == '/')
        return fromUtf8(cache) + "/quillon";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return wxString();
    return fromUtf8(home) + "/.cache/quillon";
}
