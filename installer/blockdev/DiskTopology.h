#ifndef QUILLON_INSTALLER_BLOCKDEV_DISKTOPOLOGY_H
#define QUILLON_INSTALLER_BLOCKDEV_DISKTOPOLOGY_H

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

/// What the kernel says about block devices, reached from device numbers
/// (sysfs, /proc), never from names a caller gave.
namespace disktopology {

/// The device's folder in sysfs ("/sys/devices/.../block/sdb"), or "".
std::string sysfsOf(dev_t device);
/// Whole disks below a block device: its own disk, and through
/// device-mapper and md "slaves" the disks that hold LVM volumes, RAID
/// members and the like. Kernel names ("sdb", "loop3").
std::set<std::string> disksBelow(dev_t device);
/// Device numbers of a disk and of its partitions.
std::set<dev_t> diskAndPartitions(const std::string& kernelName);

struct Mount {
    std::string point;
    dev_t device = 0; ///< as mountinfo reports it
    std::set<std::string> disks;
};
std::vector<Mount> readMounts();
/// Active swap areas and the disks below each.
std::vector<std::pair<std::string, std::set<std::string>>> readSwaps();

/// Processes other than this one holding something `matches`, as "name (pid)".
std::vector<std::string> openers(const std::function<bool(const struct stat&)>& matches);

/// The file behind a loop device, as the kernel holds it.
struct LoopBacking {
    dev_t device = 0;  ///< st_dev of the backing file
    ino_t inode = 0;   ///< st_ino of the backing file
    dev_t rdevice = 0; ///< st_rdev when the backing file is a block device
    std::uint64_t offset = 0;
    std::uint64_t sizeLimit = 0;
};
/// For an open loop device; nothing for other devices or an unbound loop.
std::optional<LoopBacking> loopBacking(int fd);
/// The same for a loop device named by the kernel ("loop3").
std::optional<LoopBacking> loopBacking(const std::string& kernelName);
/// Kernel names of the loop devices that exist.
std::vector<std::string> loopDevices();

/// Everything reading or writing an object touches: files by (device,
/// inode) and whole disks by kernel name. A loop device counts as its
/// backing file (or, over a block device, that device's disks).
struct Reach {
    std::set<std::pair<dev_t, ino_t>> files;
    std::set<std::string> disks;
    bool meets(const Reach& other) const;
};
/// What writing the opened object writes into.
Reach writtenThrough(const struct stat& info);
/// What the opened object's data lies on.
Reach readFrom(const struct stat& info);

} // namespace disktopology

#endif
