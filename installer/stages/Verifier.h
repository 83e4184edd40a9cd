#ifndef QUILLON_INSTALLER_STAGES_VERIFIER_H
#define QUILLON_INSTALLER_STAGES_VERIFIER_H

#include "installer/stages/Copier.h"

#include <cstdint>
#include <string>
#include <vector>

class Progress;

/// Reads the finished stick back: every file hashed against what was
/// written, names, sizes and folders compared, then `fsck.fat -n` over a
/// read-only loop device. Failures throw InstallerError(VerifyFailed)
/// naming the file.
class Verifier {
public:
    /// `fd` is the target, the file system at `offset`.
    Verifier(int fd, std::uint64_t offset, Progress& progress);

    /// Compares the file system with `expected`. Files the boot loader adds
    /// by itself (ldlinux.sys, ldlinux.c32) may be there too.
    void compare(const std::vector<CopiedEntry>& expected);
    /// Runs `fsck.fat -n` on a read-only loop device over the `length` bytes
    /// at the offset of the target descriptor.
    void checkFileSystem(std::uint64_t length);
    /// Total bytes `compare` reads, for progress.
    static std::uint64_t bytesToRead(const std::vector<CopiedEntry>& expected);

private:
    int fd;
    std::uint64_t offset;
    Progress& progress;
};

#endif
