#include "installer/TargetDisk.h"

#include "installer/Command.h"
#include "installer/InstallerError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(std::string message)
{
    if (!message.empty() && message.back() != '.')
        message += '.';
    message[0] = char(std::toupper(static_cast<unsigned char>(message[0])));
    throw InstallerError(ExitCode::TargetRefused, message);
}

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

std::string sysfsOf(dev_t device)
{
    return realPath("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
}

bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

/// Whole disks below a block device: its own disk, and through device-mapper
/// and md "slaves" the disks that hold LVM volumes, RAID members and the like.
void collectDisks(const std::string& sysfsPath, std::set<std::string>& disks, int depth = 0)
{
    if (sysfsPath.empty() || depth > 16)
        return;
    struct stat info {};
    std::string disk = sysfsPath;
    if (stat((sysfsPath + "/partition").c_str(), &info) == 0)
        disk = sysfsPath.substr(0, sysfsPath.rfind('/'));
    disks.insert(baseName(disk));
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

std::set<std::string> disksBelow(dev_t device)
{
    std::set<std::string> disks;
    if (major(device) != 0)
        collectDisks(sysfsOf(device), disks);
    return disks;
}

std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

struct Mount {
    std::string point;
    std::set<std::string> disks;
};

std::vector<Mount> readMounts()
{
    std::vector<Mount> mounts;
    std::istringstream lines(readText("/proc/self/mountinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        Mount mount;
        mount.point = unescapeMountField(point);
        unsigned maj = 0, min = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &maj, &min) == 2)
            mount.disks = disksBelow(makedev(maj, min));
        // btrfs and friends report an anonymous device number; their source names the disk.
        struct stat info {};
        source = unescapeMountField(source);
        if (source.rfind("/dev/", 0) == 0 && stat(source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            for (const auto& disk : disksBelow(info.st_rdev))
                mount.disks.insert(disk);
        mounts.push_back(mount);
    }
    return mounts;
}

/// Block devices or files in active use as swap.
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
        swaps.emplace_back(name, disksBelow(S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev));
    }
    return swaps;
}

/// Processes other than this one with the object open (a file by inode, or a
/// block device by number).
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
            if (stat((fdDir + "/" + fd->d_name).c_str(), &info) == 0 && matches(info)) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (holds) {
            std::string name = trim(readText("/proc/" + pid + "/comm"));
            found.push_back(name.empty() ? pid : name + " (" + pid + ")");
        }
    }
    closedir(proc);
    return found;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

const std::vector<std::string>& TargetDisk::systemMountPoints()
{
    static const std::vector<std::string> points{"/", "/boot", "/boot/efi", "/usr", "/home"};
    return points;
}

// Works on the name alone, so it also serves for a device that does not exist. The trailing digits
// are cut off and the rest decides: "/dev/nvme0n1p2" leaves "nvme0n1p", whose "p" follows a digit,
// and gives "/dev/nvme0n1"; "/dev/sdb1" leaves "sdb" and gives "/dev/sdb". "/dev/nvme0n1" leaves
// "nvme0n", which fits neither form, and gives "".
std::string TargetDisk::diskOfPartitionName(const std::string& path)
{
    std::string name = baseName(path);
    std::string dir = path.substr(0, path.size() - name.size());
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    if (digits == name.size() || digits == 0)
        return "";
    std::string stem = name.substr(0, digits);
    // nvme0n1p2, mmcblk0p1, loop0p1, md0p1: a "p" between two numbers.
    if (stem.size() >= 2 && stem.back() == 'p' && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 2])))
        return dir + stem.substr(0, stem.size() - 1);
    // sdb1, vda3, hdc2, xvdb1: letters after a known disk prefix.
    for (const char* prefix : {"sd", "vd", "hd", "xvd"}) {
        std::size_t length = std::strlen(prefix);
        if (stem.size() > length && stem.compare(0, length, prefix) == 0 &&
            std::all_of(stem.begin() + length, stem.end(), [](unsigned char c) { return std::islower(c); }))
            return dir + stem;
    }
    return "";
}

TargetDisk::TargetDisk(const std::string& path) : targetPath(path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        std::string disk = diskOfPartitionName(path);
        if (!disk.empty())
            refuse(path + " is a partition, and it does not exist anyway; give the whole disk, such as " + disk);
        refuse(path + " does not exist (give a whole disk such as /dev/sdb, or an existing image file)");
    }
    if (S_ISBLK(info.st_mode)) {
        blockDevice = true;
        checkBlockDevice(major(info.st_rdev), minor(info.st_rdev));
    } else if (S_ISREG(info.st_mode)) {
        checkRegularFile(info.st_dev, info.st_ino);
        bytes = std::uint64_t(info.st_size);
    } else {
        refuse(path + " is neither a disk nor a regular file");
    }
}

TargetDisk::~TargetDisk()
{
    if (descriptor >= 0)
        close(descriptor);
}

void TargetDisk::checkBlockDevice(unsigned maj, unsigned min)
{
    std::string sysfs = sysfsOf(makedev(maj, min));
    struct stat info {};
    if (!sysfs.empty() && stat((sysfs + "/partition").c_str(), &info) == 0) {
        std::string disk = "/dev/" + baseName(sysfs.substr(0, sysfs.rfind('/')));
        refuse(targetPath + " is a partition; give the whole disk, " + disk);
    }
    kernelName = baseName(sysfs);

    for (const auto& mount : readMounts()) {
        bool system = std::find(systemMountPoints().begin(), systemMountPoints().end(), mount.point) !=
                      systemMountPoints().end();
        if (system && mount.disks.count(kernelName))
            refuse(targetPath + " holds the running system (" + mount.point + " is on it)");
    }
    for (const auto& swap : readSwaps())
        if (swap.second.count(kernelName))
            refuse(targetPath + " holds an active swap area (" + swap.first + ")");

    int fd = open(targetPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        refuse("cannot open " + targetPath + ": " + std::strerror(errno));
    int readOnly = 0;
    int sectorSize = 512;
    unsigned long long size = 0;
    bool ok = ioctl(fd, BLKROGET, &readOnly) == 0 && ioctl(fd, BLKGETSIZE64, &size) == 0 &&
              ioctl(fd, BLKSSZGET, &sectorSize) == 0;
    int error = errno;
    close(fd);
    if (!ok)
        refuse("cannot query " + targetPath + ": " + std::strerror(error));
    if (readOnly)
        refuse(targetPath + " is read-only (a locked stick, or a read-only device)");
    if (sectorSize != 512)
        refuse(targetPath + " has " + std::to_string(sectorSize) +
               "-byte sectors; only disks with 512-byte sectors are supported");
    if (size == 0)
        refuse(targetPath + " has no medium (size 0)");
    bytes = size;
}

void TargetDisk::checkRegularFile(unsigned long long device, unsigned long long inode)
{
    struct statvfs fs {};
    if (statvfs(targetPath.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        refuse(targetPath + " is on a read-only file system");
    // A loop device over the image counts as holding it.
    DIR* block = opendir("/sys/block");
    if (block) {
        while (dirent* entry = readdir(block)) {
            std::string name = entry->d_name;
            if (name.rfind("loop", 0) != 0)
                continue;
            std::string backing = trim(readText("/sys/block/" + name + "/loop/backing_file"));
            struct stat info {};
            if (!backing.empty() && stat(backing.c_str(), &info) == 0 && info.st_dev == device &&
                info.st_ino == inode) {
                closedir(block);
                refuse(targetPath + " is in use: /dev/" + name + " is attached to it");
            }
        }
        closedir(block);
    }
}

void TargetDisk::acquire(const std::function<void(const std::string&)>& inform)
{
    struct stat target {};
    if (stat(targetPath.c_str(), &target) != 0)
        refuse(targetPath + " went away: " + std::strerror(errno));

    std::set<dev_t> numbers;
    if (blockDevice) {
        numbers.insert(target.st_rdev);
        std::vector<Mount> mounts = readMounts();
        // Innermost first, so nested mounts do not keep their parent busy.
        for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
            if (!mount->disks.count(kernelName))
                continue;
            inform("Unmounting " + mount->point + "...");
            Command::Result result = Command::run({"umount", mount->point}, {}, false);
            if (result.status != 0)
                refuse("cannot unmount " + mount->point + " on " + targetPath + ": " + Command::oneLine(result.output));
        }
        DIR* dir = opendir(("/sys/block/" + kernelName).c_str());
        if (dir) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name.rfind(kernelName, 0) != 0)
                    continue;
                unsigned maj = 0, min = 0;
                if (std::sscanf(readText("/sys/block/" + kernelName + "/" + name + "/dev").c_str(), "%u:%u", &maj,
                                &min) == 2)
                    numbers.insert(makedev(maj, min));
            }
            closedir(dir);
        }
    }

    std::vector<std::string> holders = openers([&](const struct stat& info) {
        if (blockDevice)
            return S_ISBLK(info.st_mode) && numbers.count(info.st_rdev) > 0;
        return S_ISREG(info.st_mode) && info.st_dev == target.st_dev && info.st_ino == target.st_ino;
    });
    if (!holders.empty())
        refuse(targetPath + " is held open by " + joined(holders) + "; close it first");

    int flags = O_RDWR | O_CLOEXEC | (blockDevice ? O_EXCL : 0);
    descriptor = open(targetPath.c_str(), flags);
    if (descriptor < 0) {
        int error = errno;
        if (error == EBUSY)
            refuse(targetPath + " is in use (mounted, or held by another program)");
        if (error == EROFS || error == EACCES || error == EPERM)
            refuse(targetPath + " is read-only: " + std::strerror(error));
        refuse("cannot open " + targetPath + ": " + std::strerror(error));
    }
}

std::string TargetDisk::rereadPartitions()
{
    if (!blockDevice || descriptor < 0)
        return "";
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (ioctl(descriptor, BLKRRPART) == 0)
            return "";
        if (errno == EINVAL) // a loop device without partition scanning has nothing to re-read
            return "";
        if (errno != EBUSY)
            break;
        usleep(200000);
    }
    return std::string("the kernel did not re-read the partition table of ") + targetPath + ": " +
           std::strerror(errno);
}
