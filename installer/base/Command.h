#ifndef QUILLON_INSTALLER_BASE_COMMAND_H
#define QUILLON_INSTALLER_BASE_COMMAND_H

#include "installer/base/Progress.h"

#include <string>
#include <vector>

/// Runs a helper program (mkfs.fat, syslinux, fsck.fat, umount) without a
/// shell, standard input from /dev/null, its standard output and error
/// captured together.
namespace command {

struct Result {
    int status = -1; ///< exit status, or 128 + signal
    std::string output;
};

/// What a stop request does to a helper that is running.
enum class OnStop {
    Kill, ///< end it, then throw InstallerError(Cancelled)
    Wait, ///< let it finish (umount must not be left half done)
};

/// Runs `argv` and waits; `progress` gets a pulse about four times a second
/// meanwhile and is asked whether to stop. A program that cannot be started
/// throws InstallerError(Internal).
Result run(const std::vector<std::string>& argv, Progress& progress = Progress::quiet(), OnStop onStop = OnStop::Kill);

/// A helper's output as one message line: its last lines joined by "; ",
/// without a closing full stop (the message it goes into has one).
std::string oneLine(const std::string& output);

/// "mkfs.fat -F 32 ..." for messages.
std::string describe(const std::vector<std::string>& argv);

} // namespace command

#endif
