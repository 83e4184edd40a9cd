#ifndef QUILLON_INSTALLER_BLOCKDEV_TARGETDISK_H
#define QUILLON_INSTALLER_BLOCKDEV_TARGETDISK_H

#include "installer/base/InvokingUser.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

/// The disk (or disk-image file) to write. Its name is looked at once, with
/// the invoking user's rights; every decision after comes from what was
/// opened. Construction refuses, without writing anything, a partition,
/// the disk of the running system, a read-only or busy target, the source
/// or anything holding it, an image file of another user, a disk that is no
/// longer the one listed (".../by-diskseq/N"), and an image another run has
/// locked. `acquire()` then unmounts the stick's automounted partitions and
/// holds it (O_EXCL and flock) for the rest of the run.
/// Refusals throw InstallerError(TargetRefused).
class TargetDisk {
public:
    /// `source` is what the source descriptor is (fstat).
    TargetDisk(const std::string& path, const InvokingUser& user, const struct stat& source);
    ~TargetDisk();
    TargetDisk(const TargetDisk&) = delete;
    TargetDisk& operator=(const TargetDisk&) = delete;

    /// Unmounts partitions of the target mounted elsewhere (each one reported
    /// through `progress`) and opens it read-write, exclusively and locked.
    void acquire(Progress& progress);

    const std::string& path() const { return targetPath; }
    bool isBlockDevice() const { return blockDevice; }
    std::uint64_t size() const { return bytes; }
    /// The read-write descriptor; -1 before `acquire()`.
    int fd() const { return descriptor.get(); }
    /// Stops the run (InstallerError) when the held target is no longer what
    /// was checked: another medium in the drive, another size.
    void checkUnchanged() const;
    /// The same disk or file as `other` (two names of one target).
    bool sameObjectAs(const TargetDisk& other) const;
    bool sameObjectAs(const struct stat& other) const;
    /// Asks the kernel to re-read the partition table (block devices only);
    /// returns a warning, or "" when done or not needed.
    std::string rereadPartitions();

    /// For a name such as /dev/sdb1, /dev/nvme0n1p2 or /dev/mmcblk0p1, the
    /// whole disk it belongs to; "" for a name that is not a partition's.
    static std::string diskOfPartitionName(const std::string& path);
    /// The N of a name ".../by-diskseq/N" (udev's /dev/disk/by-diskseq/N), or 0.
    static std::uint64_t diskSequenceOfName(const std::string& path);
    /// The mount points a system needs; the disk below any of them is refused.
    static const std::vector<std::string>& systemMountPoints();

private:
    void openName(const InvokingUser& user);
    void checkBlockDevice();
    void checkRegularFile(const InvokingUser& user);
    void checkNotSource(const struct stat& source);
    void refuseHolders(const std::function<bool(const struct stat&)>& matches);
    OwnedFd reopen(int flags) const;
    std::uint64_t currentDiskSequence(int fd) const;

    std::string targetPath;
    std::string kernelName; ///< "sdb" for block devices
    bool blockDevice = false;
    std::uint64_t bytes = 0;
    std::uint64_t diskSequence = 0; ///< block devices, when the kernel has it
    struct stat opened {};
    OwnedFd pathFd;     ///< O_PATH: the object the name named, once
    OwnedFd descriptor; ///< read-write (files: from the start; disks: after acquire)
};

#endif
