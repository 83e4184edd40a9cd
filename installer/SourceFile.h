#ifndef QUILLON_INSTALLER_SOURCEFILE_H
#define QUILLON_INSTALLER_SOURCEFILE_H

#include "installer/InvokingUser.h"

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
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int fd() const { return descriptor; }
    const std::string& path() const { return name; }
    /// What was opened.
    const struct stat& info() const { return status; }

private:
    std::string name;
    int descriptor = -1;
    struct stat status {};
};

#endif
