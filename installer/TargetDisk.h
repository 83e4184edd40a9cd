#ifndef QUILLON_INSTALLER_TARGETDISK_H
#define QUILLON_INSTALLER_TARGETDISK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The disk (or disk-image file) to write. Construction identifies it and
/// refuses, without writing anything, a partition, the disk of the running
/// system, a read-only or busy target; `acquire()` then unmounts the stick's
/// automounted partitions and opens it O_EXCL for the rest of the run.
/// Refusals throw InstallerError(TargetRefused).
class TargetDisk {
public:
    explicit TargetDisk(const std::string& path);
    ~TargetDisk();
    TargetDisk(const TargetDisk&) = delete;
    TargetDisk& operator=(const TargetDisk&) = delete;

    /// Unmounts partitions of the target mounted elsewhere (each one reported
    /// through `inform`) and opens it read-write and exclusively.
    void acquire(const std::function<void(const std::string&)>& inform);

    const std::string& path() const { return targetPath; }
    bool isBlockDevice() const { return blockDevice; }
    std::uint64_t size() const { return bytes; }
    /// The read-write descriptor; -1 before `acquire()`.
    int fd() const { return descriptor; }
    /// Asks the kernel to re-read the partition table (block devices only);
    /// returns a warning, or "" when done or not needed.
    std::string rereadPartitions();

    /// For a name such as /dev/sdb1, /dev/nvme0n1p2 or /dev/mmcblk0p1, the
    /// whole disk it belongs to; "" for a name that is not a partition's.
    static std::string diskOfPartitionName(const std::string& path);
    /// The mount points a system needs; the disk below any of them is refused.
    static const std::vector<std::string>& systemMountPoints();

private:
    void checkBlockDevice(unsigned major, unsigned minor);
    void checkRegularFile(unsigned long long device, unsigned long long inode);

    std::string targetPath;
    std::string kernelName; ///< "sdb" for block devices
    bool blockDevice = false;
    std::uint64_t bytes = 0;
    int descriptor = -1;
};

#endif
