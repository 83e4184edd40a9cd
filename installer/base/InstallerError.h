#ifndef QUILLON_INSTALLER_BASE_INSTALLERERROR_H
#define QUILLON_INSTALLER_BASE_INSTALLERERROR_H

#include <cerrno>
#include <stdexcept>
#include <string>

/// Exit codes of `quillon`; each failure class has its own so scripts and the
/// GUI's log can tell them apart.
enum class ExitCode : int {
    Success = 0,
    Internal = 1,       ///< a tool missing, an unexpected system error
    Usage = 2,          ///< bad command line
    BadSource = 3,      ///< unreadable or not Windows installation media
    TargetRefused = 4,  ///< partition, system disk, busy, read-only, mounted
    TargetTooSmall = 5, ///< the files do not fit
    WriteError = 6,     ///< writing the target failed
    VerifyFailed = 7,   ///< read-back or fsck found a difference
    Cancelled = 8,      ///< signal or closed output
    NotRoot = 9,        ///< run without root's rights
};

/// A failure that ends the run with `code`; `what()` is a one-line message
/// for the user.
class InstallerError : public std::runtime_error {
public:
    InstallerError(ExitCode code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
    ExitCode code() const { return exitCode; }

private:
    ExitCode exitCode;
};

/// Throws InstallerError(code, message).
[[noreturn]] void fail(ExitCode code, const std::string& message);

/// The system's text for `error` (an errno value), as messages show it. A
/// translated message takes it as its "{reason}": fill(tr("Cannot open
/// {file}: {reason}."), ...), so a translation can place it.
std::string errnoText(int error);

/// Throws InstallerError(code) with `message`, ": ", the text of `error`
/// and a full stop ("Cannot open x: Permission denied."): for the
/// untranslated texts of internal errors.
[[noreturn]] void failWithErrno(ExitCode code, const std::string& message, int error = errno);

#endif
