#ifndef QUILLON_INSTALLER_MEDIUM_SOURCEFILE_H
#define QUILLON_INSTALLER_MEDIUM_SOURCEFILE_H

#include "installer/base/InvokingUser.h"
#include "installer/base/OwnedFd.h"

#include <string>
#include <sys/stat.h>

/// The source medium, opened once with the rights of the invoking user (a
/// child process that has become that user opens it and hands the
/// descriptor back), so root reads nothing the user could not. Opened
/// non-blocking, so a FIFO is refused at once; only a regular file or a
/// block device is kept. Everything after reads this descriptor.
/// Refusals throw InstallerError(BadSource) and say no more than the user
/// could have found out alone.
class SourceFile {
public:
    SourceFile(const std::string& path, const InvokingUser& user);

    int fd() const { return descriptor.get(); }
    const std::string& path() const { return name; }
    /// What was opened.
    const struct stat& info() const { return status; }

private:
    std::string name;
    OwnedFd descriptor;
    struct stat status {};
};

#endif
