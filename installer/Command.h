#ifndef QUILLON_INSTALLER_COMMAND_H
#define QUILLON_INSTALLER_COMMAND_H

#include <functional>
#include <string>
#include <vector>

/// Runs a helper program (mkfs.fat, syslinux, losetup, fsck.fat, umount)
/// without a shell, standard input from /dev/null, its standard output and
/// error captured together.
struct Command {
    struct Result {
        int status = -1; ///< exit status, or 128 + signal
        std::string output;
    };

    /// Runs `argv` and waits; `tick` is called about four times a second
    /// meanwhile (for `pulse`). When a stop is requested and `killOnCancel`
    /// is set, the program is ended and InstallerError(Cancelled) thrown;
    /// otherwise it runs to its end (losetup must not be left half done).
    /// A program that cannot be started throws InstallerError(Internal).
    static Result run(const std::vector<std::string>& argv, const std::function<void()>& tick = {},
                      bool killOnCancel = true);

    /// A helper's output as one message line: its last lines joined by "; ".
    static std::string oneLine(const std::string& output);

    /// "mkfs.fat -F 32 ..." for messages.
    static std::string describe(const std::vector<std::string>& argv);
};

#endif
