#ifndef QUILLON_INSTALLER_LOOPDEVICE_H
#define QUILLON_INSTALLER_LOOPDEVICE_H

#include <cstdint>
#include <string>

/// A loop device over a byte range of a file or disk (losetup), detached
/// when the object goes, on every way out.
class LoopDevice {
public:
    /// Attaches `backing` from `offset` for `length` bytes (0: to the end).
    /// Throws InstallerError(`failure`) when losetup fails.
    LoopDevice(const std::string& backing, std::uint64_t offset, std::uint64_t length, bool readOnly,
               int failure);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return device; }
    /// Detaches now; errors are ignored (the destructor calls this too).
    void detach();

private:
    std::string device;
};

#endif
