#ifndef QUILLON_PROCESS_BLOCKDEVICESIZE_H
#define QUILLON_PROCESS_BLOCKDEVICESIZE_H

#include <cstdint>
#include <optional>
#include <string>

/// The size of a block device as the kernel gives it, found through the
/// identifier a listing printed (a device node or a link to one): its
/// device number leads to /sys/dev/block/MAJ:MIN/size. One stat and one
/// small read: cheap enough for every refresh.
class BlockDeviceSize {
public:
    /// Bytes, or nothing when `identifier` names no block device the
    /// kernel describes.
    static std::optional<std::uint64_t> of(const std::string& identifier);
};

#endif
