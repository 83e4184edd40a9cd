/*
 * Presents a byte range of an open descriptor as a block device with a name that helper programs
 * can be given. The constructor remembers which file lies behind the descriptor, then has a free
 * loop device configured in one step. Before the name is handed on, checkUnchanged compares name,
 * device and backing file with what was remembered. Detaching clears both descriptor and name,
 * after which that check throws.
 */
#include "installer/LoopDevice.h"

#include "installer/DiskTopology.h"
#include "installer/InstallerError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

/// Opens a free loop device; another program may take the same one first,
/// so LOOP_CONFIGURE's EBUSY means "ask again".
int configureFree(const loop_config& config, bool readOnly, std::string& name, int& error)
{
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        error = errno;
        return -1;
    }
    // Bounded, so that constant competition for free devices ends in an error and not an endless
    // loop; `error` then holds the last reason.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int number = ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            error = errno;
            break;
        }
        name = "/dev/loop" + std::to_string(number);
        int fd = open(name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            // The device may have gone, or its node may not be there, although the number was just
            // reported free: ask for another.
            if (error == ENOENT || error == ENXIO)
                continue;
            break;
        }
        if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            close(control);
            return fd;
        }
        error = errno;
        close(fd);
        if (error != EBUSY)
            break;
    }
    close(control);
    return -1;
}

} // namespace

LoopDevice::LoopDevice(int backingFd, std::uint64_t from, std::uint64_t bytes, bool readOnly, int failureCode)
    : failure(failureCode), offset(from), length(bytes)
{
    // Device and inode numbers identify the backing file later, whatever happens to its name.
    if (fstat(backingFd, &backing) != 0)
        throw InstallerError(ExitCode(failure), std::string("Cannot attach a loop device: ") + std::strerror(errno) + ".");
    loop_config config {};
    config.fd = std::uint32_t(backingFd);
    config.info.lo_offset = offset;
    config.info.lo_sizelimit = length;
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (readOnly ? LO_FLAGS_READ_ONLY : 0);
    int error = 0;
    loopFd = configureFree(config, readOnly, device, error);
    if (loopFd < 0)
        throw InstallerError(ExitCode(failure), std::string("Cannot attach a loop device: ") + std::strerror(error) + ".");
}

LoopDevice::~LoopDevice() { detach(); }

void LoopDevice::checkUnchanged() const
{
    struct stat held {}, named {};
    auto now = disktopology::loopBacking(loopFd);
    // Two links are checked: the path must lead to the same device number as our descriptor, and
    // that device must still cover the same inode, offset and length.
    bool same = loopFd >= 0 && fstat(loopFd, &held) == 0 && stat(device.c_str(), &named) == 0 &&
                S_ISBLK(named.st_mode) && named.st_rdev == held.st_rdev && now && now->device == backing.st_dev &&
                now->inode == backing.st_ino && now->offset == offset && now->sizeLimit == length;
    if (!same)
        throw InstallerError(ExitCode(failure), device + " is no longer the loop device this run made; stopped.");
}

void LoopDevice::detach()
{
    if (loopFd < 0)
        return;
    // With auto-clear set, the kernel detaches it once the last holder closes.
    ioctl(loopFd, LOOP_CLR_FD);
    close(loopFd);
    // Makes a second call, such as the destructor's after an explicit detach, return at once.
    loopFd = -1;
    device.clear();
}
