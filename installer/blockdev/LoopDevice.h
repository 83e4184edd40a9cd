#ifndef QUILLON_INSTALLER_BLOCKDEV_LOOPDEVICE_H
#define QUILLON_INSTALLER_BLOCKDEV_LOOPDEVICE_H

#include "installer/base/InstallerError.h"
#include "installer/base/OwnedFd.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

/// A loop device over a byte range of a descriptor we hold (the target, or
/// the source), attached with LOOP_CONFIGURE on that descriptor: no name is
/// looked up again. Helpers get only its own absolute /dev/loopN name.
/// Detached when the object goes, on every way out (and by the kernel,
/// through auto-clear, should this process die).
class LoopDevice {
public:
    enum class Access { ReadOnly, ReadWrite };

    /// Attaches `backingFd` from `offset` for `length` bytes (0: to the end).
    /// Throws InstallerError(`failure`) when it cannot.
    LoopDevice(int backingFd, std::uint64_t offset, std::uint64_t length, Access access, ExitCode failure);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    /// "/dev/loopN".
    const std::string& path() const { return device; }
    /// Our own descriptor of the device, open until it is detached.
    int fd() const { return loopFd.get(); }
    /// Throws InstallerError(`failure`) unless the name still names this
    /// device and it still reads the range of the backing descriptor it was
    /// made over: run before each helper is handed the name.
    void checkUnchanged() const;
    /// Detaches now; errors are ignored (the destructor calls this too).
    void detach();

private:
    std::string device;
    OwnedFd loopFd;
    ExitCode failure;
    struct stat backing {};
    std::uint64_t offset;
    std::uint64_t length;
};

#endif
