#include "process/BlockDeviceSize.h"

#include <cstdint>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

std::optional<std::uint64_t> BlockDeviceSize::of(const std::string& identifier)
{
    struct stat info {};
    if (identifier.empty() || stat(identifier.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return std::nullopt;
    std::ifstream in("/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                     std::to_string(minor(info.st_rdev)) + "/size");
    // The kernel counts 512-byte sectors here, whatever the device's own.
    unsigned long long sectors = 0;
    if (!(in >> sectors) || sectors > UINT64_MAX / 512)
        return std::nullopt;
    return std::uint64_t(sectors) * 512;
}
