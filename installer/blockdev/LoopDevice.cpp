/*
 * Attaches a loop device over a byte range of an open descriptor, checks on demand that its name
 * still leads there, and takes it down again. The constructor records what the descriptor is, then
 * lets configureFree find and bind a device; a failure ends in an exception, so a finished object
 * holds an open device until detach. checkUnchanged compares the kernel's present answers with the
 * values recorded at the start.
 */
#include "installer/blockdev/LoopDevice.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskTopology.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>

namespace {

/// Opens a free loop device; another program may take the same one first,
/// so LOOP_CONFIGURE's EBUSY means "ask again".
OwnedFd configureFree(const loop_config& config, LoopDevice::Access access, std::string& name, int& error)
{
    OwnedFd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control.valid()) {
        error = errno;
        return control;
    }
    const int mode = access == LoopDevice::Access::ReadOnly ? O_RDONLY : O_RDWR;
    // Each round asks for a number again, since another program may have bound or removed the
    // device in between. After 64 rounds the last errno goes back through `error` with an invalid
    // descriptor.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int number = ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            error = errno;
            break;
        }
        name = "/dev/loop" + std::to_string(number);
        OwnedFd fd(open(name.c_str(), mode | O_CLOEXEC));
        if (!fd.valid()) {
            error = errno;
            if (error == ENOENT || error == ENXIO)
                continue;
            break;
        }
        if (ioctl(fd.get(), LOOP_CONFIGURE, &config) == 0)
            return fd;
        error = errno;
        if (error != EBUSY)
            break;
    }
    return OwnedFd();
}

[[noreturn]] void cannotAttach(ExitCode failure, int error)
{
    fail(failure, fill(tr("Cannot attach a loop device: {reason}."), {{"reason", errnoText(error)}}));
}

} // namespace

LoopDevice::LoopDevice(int backingFd, std::uint64_t from, std::uint64_t bytes, Access access, ExitCode failureCode)
    : failure(failureCode), offset(from), length(bytes)
{
    // Kept for checkUnchanged, which matches device and inode of the backing file against what the
    // kernel reports.
    if (fstat(backingFd, &backing) != 0)
        cannotAttach(failure, errno);
    loop_config config {};
    config.fd = std::uint32_t(backingFd);
    config.info.lo_offset = offset;
    config.info.lo_sizelimit = length;
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (access == Access::ReadOnly ? LO_FLAGS_READ_ONLY : 0);
    int error = 0;
    loopFd = configureFree(config, access, device, error);
    if (!loopFd.valid())
        cannotAttach(failure, error);
}

LoopDevice::~LoopDevice() { detach(); }

void LoopDevice::checkUnchanged() const
{
    struct stat held {}, named {};
    auto now = disktopology::loopBacking(loopFd.get());
    // The name must still lead to the device number our descriptor holds, and that device must
    // still sit over the same file and range.
    bool same = loopFd.valid() && fstat(loopFd.get(), &held) == 0 && stat(device.c_str(), &named) == 0 &&
                S_ISBLK(named.st_mode) && named.st_rdev == held.st_rdev && now && now->device == backing.st_dev &&
                now->inode == backing.st_ino && now->offset == offset && now->sizeLimit == length;
    if (!same)
        fail(failure, fill(tr("{device} is no longer the loop device this run made; stopped."), {{"device", device}}));
}

void LoopDevice::detach()
{
    if (!loopFd.valid())
        return;
    // With auto-clear set, the kernel detaches it once the last holder closes.
    ioctl(loopFd.get(), LOOP_CLR_FD);
    loopFd.reset();
    device.clear();
}
