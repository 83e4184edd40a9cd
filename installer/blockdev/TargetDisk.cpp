/*
 * Decides whether a disk or image file may be written, then holds it for the run. The constructor
 * opens the name once as O_PATH and keeps its fstat in `opened`; later opens go through that
 * descriptor and are compared with it. Checks for the source and for the kind of target follow,
 * recording the size and, for disks, the kernel name and sequence number. An image gets its
 * read-write descriptor and lock at that point; a disk gets them in `acquire`, after unmounting.
 * `checkUnchanged` and `rereadPartitions` work on that descriptor, so for a disk they come after
 * `acquire`.
 */
#include "installer/blockdev/TargetDisk.h"

#include "installer/base/Command.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskTopology.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace dt = disktopology;

namespace {

[[noreturn]] void refuse(const std::string& message) { fail(ExitCode::TargetRefused, message); }

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

/// Resolves `path` and opens what it names as O_PATH, refusing any link
/// that appears between the resolution and the open.
int openResolved(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return -1;
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, AT_FDCWD, resolved, &how, sizeof how);
    // Kernels without openat2 get a plain open. There O_PATH with O_NOFOLLOW opens a link in the
    // last place as the link itself, which openName then refuses as neither disk nor regular file.
    if (fd < 0 && errno == ENOSYS)
        fd = open(resolved, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return int(fd);
}

bool sameObject(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

} // namespace

const std::vector<std::string>& TargetDisk::systemMountPoints()
{
    static const std::vector<std::string> points{"/", "/boot", "/boot/efi", "/usr", "/home"};
    return points;
}

// Works on the text alone, so it can advise on a name that does not exist. It cuts the trailing
// digits and judges what is left: /dev/nvme0n1p2 leaves nvme0n1p, which gives /dev/nvme0n1, and
// /dev/sdb1 gives /dev/sdb. loop3 leaves loop, whose p follows a letter, so it counts as no
// partition.
std::string TargetDisk::diskOfPartitionName(const std::string& path)
{
    std::string name = text::nameOf(path);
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

std::uint64_t TargetDisk::diskSequenceOfName(const std::string& path)
{
    const std::string folder = "by-diskseq/";
    std::size_t at = path.rfind(folder);
    // The folder must be a whole path part: /dev/disk/by-diskseq/12 gives 12, my-by-diskseq/12
    // gives 0.
    if (at == std::string::npos || (at > 0 && path[at - 1] != '/'))
        return 0;
    std::string number = path.substr(at + folder.size());
    // Nineteen digits always fit in 64 unsigned bits, so strtoull cannot overflow. Refusing a
    // leading zero keeps 0 free to mean that there is no number.
    if (number.empty() || number.size() > 19 || number[0] == '0' ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::strtoull(number.c_str(), nullptr, 10);
}

TargetDisk::TargetDisk(const std::string& path, const InvokingUser& user, const struct stat& source)
    : targetPath(path)
{
    openName(user);
    checkNotSource(source);
    if (blockDevice)
        checkBlockDevice();
    else
        checkRegularFile(user);
}

TargetDisk::~TargetDisk() = default;

void TargetDisk::openName(const InvokingUser& user)
{
    int error = 0;
    pathFd.reset(user.open([this] { return openResolved(targetPath); }, error));
    if (!pathFd.valid()) {
        std::string disk = diskOfPartitionName(targetPath);
        // udev removes a disk's by-diskseq link with the disk, and a new disk gets a new number.
        if (error == ENOENT && diskSequenceOfName(targetPath))
            refuse(fill(tr("{target} is no longer there: the disk that was listed was removed; refresh the list and "
                           "choose it again."),
                        {{"target", targetPath}}));
        if (error == ENOENT && !disk.empty())
            refuse(fill(tr("{target} is a partition, and it does not exist anyway; give the whole disk, such as "
                           "{disk}."),
                        {{"target", targetPath}, {"disk", disk}}));
        if (error == ENOENT)
            refuse(fill(tr("{target} does not exist (give a whole disk such as /dev/sdb, or an existing image file)."),
                        {{"target", targetPath}}));
        if (error == ELOOP)
            refuse(fill(tr("{target} changed while it was being opened (a link was put in its way)."),
                        {{"target", targetPath}}));
        refuse(fill(tr("Cannot open {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(error)}}));
    }
    // Always open here; said again for cppcheck, which loses track of refuse() above.
    if (!pathFd.valid() || fstat(pathFd.get(), &opened) != 0)
        refuse(fill(tr("Cannot read {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(errno)}}));
    if (S_ISBLK(opened.st_mode))
        blockDevice = true;
    else if (!S_ISREG(opened.st_mode))
        refuse(fill(tr("{target} is neither a disk nor a regular file."), {{"target", targetPath}}));
}

// An O_PATH descriptor cannot be read, written or locked; opening its /proc entry gives one that
// can. On failure the result is invalid and errno holds the reason, so callers must read errno
// before another call changes it.
OwnedFd TargetDisk::reopen(int flags) const
{
    // Through our own descriptor, so it is the same object whatever the name now names.
    OwnedFd fd(open(("/proc/self/fd/" + std::to_string(pathFd.get())).c_str(), flags | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return fd;
    struct stat now {};
    if (fstat(fd.get(), &now) != 0 || !sameObject(now, opened)) {
        errno = ESTALE;
        return OwnedFd();
    }
    return fd;
}

// The kernel hands out a new sequence number when a disk appears or its medium changes, so it
// tells apart two sticks that share a device number. The descriptor is asked first, then sysfs; 0
// means neither gave one.
std::uint64_t TargetDisk::currentDiskSequence(int fd) const
{
    __u64 sequence = 0;
    if (ioctl(fd, BLKGETDISKSEQ, &sequence) == 0)
        return sequence;
    std::ifstream in(dt::sysfsOf(opened.st_rdev) + "/diskseq");
    std::uint64_t fromSysfs = 0;
    return in >> fromSysfs ? fromSysfs : 0;
}

void TargetDisk::checkBlockDevice()
{
    std::string sysfs = dt::sysfsOf(opened.st_rdev);
    struct stat info {};
    // Only a partition's sysfs folder has a `partition` entry, and it lies inside its disk's
    // folder: cutting the last part of .../block/sdb/sdb1 leaves .../block/sdb, hence /dev/sdb.
    if (!sysfs.empty() && stat((sysfs + "/partition").c_str(), &info) == 0) {
        std::string disk = "/dev/" + text::nameOf(sysfs.substr(0, sysfs.rfind('/')));
        refuse(fill(tr("{target} is a partition; give the whole disk, {disk}."),
                    {{"target", targetPath}, {"disk", disk}}));
    }
    kernelName = text::nameOf(sysfs);

    for (const auto& mount : dt::readMounts()) {
        // `disks` reaches through device-mapper and md, so a root volume on LVM over this disk is
        // caught too. Other mounts on the disk are no reason to refuse here; acquire unmounts
        // them.
        bool system = std::find(systemMountPoints().begin(), systemMountPoints().end(), mount.point) !=
                      systemMountPoints().end();
        if (system && mount.disks.count(kernelName))
            refuse(fill(tr("{target} holds the running system ({mount} is on it)."),
                        {{"target", targetPath}, {"mount", mount.point}}));
    }
    for (const auto& swap : dt::readSwaps())
        if (swap.second.count(kernelName))
            refuse(fill(tr("{target} holds an active swap area ({swap})."),
                        {{"target", targetPath}, {"swap", swap.first}}));

    OwnedFd fd = reopen(O_RDONLY | O_NONBLOCK);
    if (!fd.valid())
        refuse(fill(tr("Cannot open {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(errno)}}));
    int readOnly = 0;
    int sectorSize = 512;
    unsigned long long size = 0;
    bool ok = ioctl(fd.get(), BLKROGET, &readOnly) == 0 && ioctl(fd.get(), BLKGETSIZE64, &size) == 0 &&
              ioctl(fd.get(), BLKSSZGET, &sectorSize) == 0;
    // Saved now, because reading the sequence number and closing the descriptor may overwrite
    // errno before the message is built.
    int error = errno;
    diskSequence = currentDiskSequence(fd.get());
    fd.reset();
    if (!ok)
        refuse(fill(tr("Cannot query {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(error)}}));
    // Names that carry no sequence number give 0 and skip this. With by-diskseq/12, a disk that
    // now reports 15 is refused, and so is one that reports nothing, since the match cannot be
    // shown.
    if (std::uint64_t listed = diskSequenceOfName(targetPath)) {
        if (diskSequence == 0)
            refuse(fill(tr("Cannot tell whether {target} is still the disk that was listed: the kernel gives no "
                           "disk sequence number."),
                        {{"target", targetPath}}));
        if (diskSequence != listed)
            refuse(fill(tr("{target} is no longer the disk that was listed (it was disk number {listed}, this one is "
                           "{current}); refresh the list and choose it again."),
                        {{"target", targetPath},
                         {"listed", std::to_string(listed)},
                         {"current", std::to_string(diskSequence)}}));
    }
    if (readOnly)
        refuse(fill(tr("{target} is read-only (a locked stick, or a read-only device)."), {{"target", targetPath}}));
    if (sectorSize != 512)
        refuse(fill(tr("{target} has {size}-byte sectors; only disks with 512-byte sectors are supported."),
                    {{"target", targetPath}, {"size", std::to_string(sectorSize)}}));
    if (size == 0)
        refuse(fill(tr("{target} has no medium (size 0)."), {{"target", targetPath}}));
    bytes = size;
}

void TargetDisk::checkRegularFile(const InvokingUser& user)
{
    if (diskSequenceOfName(targetPath))
        refuse(fill(tr("{target} is not a disk."), {{"target", targetPath}}));
    // Must come before the read-write open below, which does not go through user.open and so would
    // not be held to the user's own rights.
    if (!user.isRoot() && opened.st_uid != user.uid)
        refuse(fill(tr("{target} belongs to another user; an image file is written only for its owner."),
                    {{"target", targetPath}}));
    descriptor = reopen(O_RDWR);
    if (!descriptor.valid()) {
        if (errno == EROFS)
            refuse(fill(tr("{target} is on a read-only file system."), {{"target", targetPath}}));
        refuse(fill(tr("Cannot open {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(errno)}}));
    }
    // One run owns an image: a second one is turned away here.
    if (flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0)
        refuse(fill(tr("{target} is being written by another program (another quillon run?); nothing was written."),
                    {{"target", targetPath}}));
    bytes = std::uint64_t(opened.st_size);
    // A loop device is held by the kernel, not by a process, so refuseHolders would not see it. A
    // loop device this program itself sets over the image would match as well, so the scan has to
    // come before any is made.
    for (const auto& loop : dt::loopDevices()) {
        auto backing = dt::loopBacking(loop);
        if (backing && backing->device == opened.st_dev && backing->inode == opened.st_ino)
            refuse(fill(tr("{target} is in use: {loop} is attached to it."),
                        {{"target", targetPath}, {"loop", "/dev/" + loop}}));
    }
}

void TargetDisk::checkNotSource(const struct stat& source)
{
    if (sameObject(source, opened))
        refuse(fill(tr("{target} is the source itself; nothing was written."), {{"target", targetPath}}));
    // Catches indirect overlap: for a source file lying on sdb and the target /dev/sdb, both sides
    // name the disk sdb. Loop devices count as what backs them, so a source read through one is
    // compared by its backing file or disks.
    if (dt::writtenThrough(opened).meets(dt::readFrom(source)))
        refuse(fill(tr("{target} holds the source (writing it would destroy the medium being read); nothing was "
                       "written."),
                    {{"target", targetPath}}));
}

void TargetDisk::refuseHolders(const std::function<bool(const struct stat&)>& matches)
{
    // Someone opening it for a moment (udev probing, a second run being
    // turned away) is waited out; a holder that stays is refused.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        std::vector<std::string> holders = dt::openers(matches);
        if (holders.empty())
            return;
        if (std::chrono::steady_clock::now() > deadline)
            refuse(fill(tr("{target} is held open by {holders}; close it first."),
                        {{"target", targetPath}, {"holders", joined(holders)}}));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The order matters for disks: a mounted partition would make the exclusive open fail with EBUSY,
// and waiting for holders before that open gives a message that names them. An image is already
// open and locked, so only other holders are waited for.
void TargetDisk::acquire(Progress& progress)
{
    if (!blockDevice) {
        refuseHolders([&](const struct stat& info) {
            return S_ISREG(info.st_mode) && info.st_dev == opened.st_dev && info.st_ino == opened.st_ino;
        });
        return;
    }
    std::vector<dt::Mount> mounts = dt::readMounts();
    // Innermost first, so nested mounts do not keep their parent busy.
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
        if (!mount->disks.count(kernelName))
            continue;
        progress.message(fill(tr("Unmounting {mount}..."), {{"mount", mount->point}}));
        command::Result result = command::run({"umount", "--", mount->point}, progress, command::OnStop::Wait);
        if (result.status != 0)
            refuse(fill(tr("Cannot unmount {mount} on {target}: {reason}."),
                        {{"mount", mount->point},
                         {"target", targetPath},
                         {"reason", command::oneLine(result.output)}}));
    }
    // Someone with just sdb1 open holds the disk as well, so partitions count. Adding st_rdev
    // keeps the disk itself in the set whatever the lookup returns, and the S_ISBLK test is needed
    // because character devices have numbers of their own that can coincide.
    std::set<dev_t> numbers = dt::diskAndPartitions(kernelName);
    numbers.insert(opened.st_rdev);
    refuseHolders([&](const struct stat& info) { return S_ISBLK(info.st_mode) && numbers.count(info.st_rdev) > 0; });

    // On a block device O_EXCL without O_CREAT claims the disk: the open fails with EBUSY while it
    // is mounted or claimed elsewhere, and for as long as the descriptor stays open the kernel
    // refuses to mount it.
    descriptor = reopen(O_RDWR | O_EXCL);
    if (!descriptor.valid()) {
        int error = errno;
        if (error == EBUSY)
            refuse(fill(tr("{target} is in use (mounted, or held by another program)."), {{"target", targetPath}}));
        if (error == EROFS || error == EACCES || error == EPERM)
            refuse(fill(tr("{target} is read-only: {reason}."),
                        {{"target", targetPath}, {"reason", errnoText(error)}}));
        refuse(fill(tr("Cannot open {target}: {reason}."), {{"target", targetPath}, {"reason", errnoText(error)}}));
    }
    if (currentDiskSequence(descriptor.get()) != diskSequence)
        refuse(fill(tr("{target} now holds another medium than the one checked; nothing was written."),
                    {{"target", targetPath}}));
    // The documented way to keep udev (and the desktop's automounter) off a
    // disk being partitioned and formatted; udev probes it once we close.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Tried without blocking, so a lock that stays ends in a refusal after about 5 seconds instead
    // of a hang.
    while (flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            refuse(fill(tr("{target} is locked by another program; nothing was written."), {{"target", targetPath}}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Needs the read-write descriptor, so on a disk it fails before acquire. A swapped medium can keep
// the device number, hence the sequence number and size are asked again. An image must keep its
// size exactly: a write that makes it longer counts as a change.
void TargetDisk::checkUnchanged() const
{
    struct stat now {};
    bool same = descriptor.valid() && fstat(descriptor.get(), &now) == 0 && sameObject(now, opened);
    if (same && blockDevice) {
        unsigned long long size = 0;
        same = currentDiskSequence(descriptor.get()) == diskSequence &&
               ioctl(descriptor.get(), BLKGETSIZE64, &size) == 0 &&
               size == bytes;
    } else if (same) {
        same = std::uint64_t(now.st_size) == bytes;
    }
    if (!same)
        fail(ExitCode::TargetRefused,
                             fill(tr("{target} changed under the run (another medium, or another size); stopped, and "
                                     "the stick is incomplete."),
                                  {{"target", targetPath}}));
}

bool TargetDisk::sameObjectAs(const TargetDisk& other) const { return sameObject(opened, other.opened); }

bool TargetDisk::sameObjectAs(const struct stat& other) const { return sameObject(opened, other); }

std::string TargetDisk::rereadPartitions()
{
    if (!blockDevice || !descriptor.valid())
        return "";
    // BLKRRPART gives EBUSY while a partition is in use, which may pass, so it is tried up to 5
    // times with 0.2 seconds after each, about 1 second in all. Other errors end the loop at once.
    // Failure comes back as text, not as an exception, so the caller decides what to do with it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (ioctl(descriptor.get(), BLKRRPART) == 0)
            return "";
        if (errno == EINVAL) // a loop device without partition scanning has nothing to re-read
            return "";
        if (errno != EBUSY)
            break;
        usleep(200000);
    }
    return fill(tr("The kernel did not re-read the partition table of {target}: {reason}."),
                {{"target", targetPath}, {"reason", errnoText(errno)}});
}
