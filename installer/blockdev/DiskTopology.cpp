/*
 * Works out from sysfs, /proc and the loop driver which disks and files lie beneath a device, a
 * mount, a swap area or an open file. A device number leads to a sysfs directory, whose "slaves"
 * entries are followed down layer by layer; a loop device leads on to its backing file or device.
 * writtenThrough() and readFrom() collect this in a Reach, and Reach::meets() compares two of
 * them. Nothing is cached, so each answer holds for the moment it was read. What can't be read is
 * left out of the result instead of raising an error.
 */
#include "installer/blockdev/DiskTopology.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <linux/loop.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace disktopology {
namespace {

// A file that can't be opened gives an empty string, the same as an empty file; callers treat both
// as no answer.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Also resolves the symbolic links sysfs is made of, so the last parts of the result are the
// kernel's own names. A path that doesn't exist gives "", at which collectDisks() stops.
std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer))
        return "";
    return buffer;
}

std::string baseName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Adds the disk of this layer and then those of the layers below, so a dm-0 built on sda2 yields
// both dm-0 and sda. The depth limit ends the descent whatever the links look like.
void collectDisks(const std::string& sysfsPath, std::set<std::string>& disks, int depth)
{
    if (sysfsPath.empty() || depth > 16)
        return;
    struct stat info {};
    std::string disk = sysfsPath;
    // Only partitions have this file. Their directory lies inside the disk's, so
    // .../block/sda/sda2 is cut to .../block/sda.
    if (stat((sysfsPath + "/partition").c_str(), &info) == 0)
        disk = sysfsPath.substr(0, sysfsPath.rfind('/'));
    disks.insert(baseName(disk));
    // A partition's own directory and its disk's may each list slaves. For a whole disk the two
    // paths are the same, and the set absorbs the repeats.
    for (const std::string& holderRoot : {sysfsPath, disk}) {
        DIR* dir = opendir((holderRoot + "/slaves").c_str());
        if (!dir)
            continue;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            collectDisks(realPath(holderRoot + "/slaves/" + entry->d_name), disks, depth + 1);
        }
        closedir(dir);
    }
}

// Undoes the octal escapes the kernel writes for blanks in its tables: "my\040stick" becomes "my
// stick". A backslash without three characters after it is kept as it is.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            // With the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Parses text such as "8:1". `number` is left untouched when this returns false.
bool readDeviceNumber(const std::string& path, dev_t& number)
{
    unsigned maj = 0, min = 0;
    if (std::sscanf(readText(path).c_str(), "%u:%u", &maj, &min) != 2)
        return false;
    number = makedev(maj, min);
    return true;
}

/// The kernel's own encoding of device numbers in loop_info64.
dev_t decodeKernelDevice(std::uint64_t value)
{
    // The minor number is split around the major: 0x100803 gives major 8 and minor 0x103, which is
    // 259. The C library's dev_t is laid out differently, so the raw value must not be compared
    // with st_dev.
    return makedev(unsigned((value & 0xfff00) >> 8), unsigned((value & 0xff) | ((value >> 12) & 0xfff00)));
}

// Declared ahead because addDisk() and addBlock() call each other: a loop device may be backed by
// a disk that is itself a loop device.
void addBlock(Reach& reach, dev_t device, int depth);

/// Adds a disk and, for a loop device, what it is backed by.
void addDisk(Reach& reach, const std::string& disk, int depth)
{
    // A disk already in the set was followed before, so stopping here avoids repeated work and
    // ends any cycle.
    if (!reach.disks.insert(disk).second || disk.rfind("loop", 0) != 0)
        return;
    auto backing = loopBacking(disk);
    if (!backing)
        return;
    // A loop device over a block device reaches the disks below that one. Over a regular file it
    // reaches just the file, by device and inode; the disk that stores the file is not added.
    if (backing->rdevice != 0)
        addBlock(reach, backing->rdevice, depth + 1);
    else
        reach.files.emplace(backing->device, backing->inode);
}

void addBlock(Reach& reach, dev_t device, int depth)
{
    // Major number 0 marks devices without a disk of their own, such as tmpfs.
    if (major(device) == 0 || depth > 8)
        return;
    for (const auto& disk : disksBelow(device))
        addDisk(reach, disk, depth);
}

} // namespace

std::string sysfsOf(dev_t device)
{
    return realPath("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
}

// The result names stacked devices as well as the physical disks under them, and is empty when
// sysfs does not know the number.
std::set<std::string> disksBelow(dev_t device)
{
    std::set<std::string> disks;
    if (major(device) != 0)
        collectDisks(sysfsOf(device), disks, 0);
    return disks;
}

std::set<dev_t> diskAndPartitions(const std::string& kernelName)
{
    std::set<dev_t> numbers;
    dev_t number = 0;
    if (readDeviceNumber("/sys/block/" + kernelName + "/dev", number))
        numbers.insert(number);
    DIR* dir = opendir(("/sys/block/" + kernelName).c_str());
    if (!dir)
        return numbers;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Partitions are subdirectories named after the disk, such as sda/sda1, with a "dev" file
        // of their own; entries like "queue" fail the name test.
        if (name.rfind(kernelName, 0) == 0 && readDeviceNumber("/sys/block/" + kernelName + "/" + name + "/dev", number))
            numbers.insert(number);
    }
    closedir(dir);
    return numbers;
}

std::vector<Mount> readMounts()
{
    std::vector<Mount> mounts;
    std::istringstream lines(readText("/proc/self/mountinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        // The number of optional fields varies from line to line, so they are skipped up to the
        // lone "-"; the file system type and the source come after it.
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        Mount mount;
        mount.point = unescapeMountField(point);
        unsigned maj = 0, min = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &maj, &min) == 2) {
            mount.device = makedev(maj, min);
            mount.disks = disksBelow(mount.device);
        }
        // btrfs and friends report an anonymous device number; their source names the disk.
        struct stat info {};
        source = unescapeMountField(source);
        // These disks are added to those found by number. Sources that are no path to a block
        // device, such as "tmpfs" or a network share, add nothing.
        if (source.rfind("/dev/", 0) == 0 && stat(source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            for (const auto& disk : disksBelow(info.st_rdev))
                mount.disks.insert(disk);
        mounts.push_back(mount);
    }
    return mounts;
}

std::vector<std::pair<std::string, std::set<std::string>>> readSwaps()
{
    std::vector<std::pair<std::string, std::set<std::string>>> swaps;
    std::istringstream lines(readText("/proc/swaps"));
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        name = unescapeMountField(name);
        struct stat info {};
        if (name.empty() || stat(name.c_str(), &info) != 0)
            continue;
        // A swap partition is a device itself, so st_rdev counts; a swap file is traced through
        // st_dev, the device of the file system that stores it.
        swaps.emplace_back(name, disksBelow(S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev));
    }
    return swaps;
}

// Lists processes other than this one that hold a file accepted by `matches`. Processes whose
// descriptors can't be listed, because they ended or belong to another user, are passed over, so
// an empty result does not prove that nobody has the file open.
std::vector<std::string> openers(const std::function<bool(const struct stat&)>& matches)
{
    std::vector<std::string> found;
    std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (!isDigits(pid) || pid == self)
            continue;
        std::string fdDir = "/proc/" + pid + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds)
            continue;
        bool holds = false;
        while (dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat info {};
            // stat follows the link to the open file itself, so `matches` sees its device and
            // inode whatever name it was opened by. One hit settles the process.
            if (stat((fdDir + "/" + fd->d_name).c_str(), &info) == 0 && matches(info)) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (holds) {
            std::string name = trim(readText("/proc/" + pid + "/comm"));
            // Gives "bash (1234)", or just "1234" when the name can't be read.
            found.push_back(name.empty() ? pid : name + " (" + pid + ")");
        }
    }
    closedir(proc);
    return found;
}

// Asks the driver through an open descriptor, so it needs no path to the backing file. A
// descriptor of something else, or a loop device with nothing attached, gives no value.
std::optional<LoopBacking> loopBacking(int fd)
{
    loop_info64 info {};
    if (ioctl(fd, LOOP_GET_STATUS64, &info) != 0)
        return std::nullopt;
    LoopBacking backing;
    backing.device = decodeKernelDevice(info.lo_device);
    backing.inode = ino_t(info.lo_inode);
    backing.rdevice = decodeKernelDevice(info.lo_rdevice);
    backing.offset = info.lo_offset;
    backing.sizeLimit = info.lo_sizelimit;
    return backing;
}

std::optional<LoopBacking> loopBacking(const std::string& kernelName)
{
    // sysfs, not an open of the device: opening it would delay another
    // program's detach of it.
    std::string dir = "/sys/block/" + kernelName + "/loop/";
    std::string file = trim(readText(dir + "backing_file"));
    struct stat info {};
    // Depends on the recorded path still leading to a file; once that was deleted or moved there
    // is no value, even though the loop device may still be attached.
    if (file.empty() || stat(file.c_str(), &info) != 0)
        return std::nullopt;
    LoopBacking backing;
    backing.device = info.st_dev;
    backing.inode = info.st_ino;
    // 0 tells addDisk() that the backing is not a block device, so it goes by device and inode.
    backing.rdevice = S_ISBLK(info.st_mode) ? info.st_rdev : 0;
    // Parsing stops at the newline, and a missing file counts as 0.
    backing.offset = std::strtoull(readText(dir + "offset").c_str(), nullptr, 10);
    backing.sizeLimit = std::strtoull(readText(dir + "sizelimit").c_str(), nullptr, 10);
    return backing;
}

// Goes by name alone, so loop devices with nothing attached are listed too.
std::vector<std::string> loopDevices()
{
    std::vector<std::string> names;
    DIR* block = opendir("/sys/block");
    if (!block)
        return names;
    while (dirent* entry = readdir(block)) {
        std::string name = entry->d_name;
        if (name.rfind("loop", 0) == 0)
            names.push_back(name);
    }
    closedir(block);
    return names;
}

// One common file or disk is enough, and positions play no part: sdb1 and sdb2 meet, because both
// reach sdb.
bool Reach::meets(const Reach& other) const
{
    for (const auto& file : files)
        if (other.files.count(file))
            return true;
    for (const auto& disk : disks)
        if (other.disks.count(disk))
            return true;
    return false;
}

// A regular file reaches only itself, so writing one image does not meet another file on the same
// disk. Other kinds, such as pipes, give an empty Reach, which meets nothing.
Reach writtenThrough(const struct stat& info)
{
    Reach reach;
    if (S_ISREG(info.st_mode))
        reach.files.emplace(info.st_dev, info.st_ino);
    else if (S_ISBLK(info.st_mode))
        addBlock(reach, info.st_rdev, 0);
    return reach;
}

// Unlike writtenThrough(), this includes the disks under the file's file system, since overwriting
// one of them would destroy the source: an image stored on sda1 meets a target of sda.
Reach readFrom(const struct stat& info)
{
    Reach reach;
    if (S_ISBLK(info.st_mode)) {
        addBlock(reach, info.st_rdev, 0);
        return reach;
    }
    reach.files.emplace(info.st_dev, info.st_ino);
    // Adds nothing when the file system has an anonymous device number; the mount table below then
    // supplies the disks.
    addBlock(reach, info.st_dev, 0);
    // A file system without a device number of its own (btrfs) names its disks in mountinfo.
    for (const auto& mount : readMounts())
        if (mount.device == info.st_dev)
            for (const auto& disk : mount.disks)
                addDisk(reach, disk, 0);
    return reach;
}

} // namespace disktopology
