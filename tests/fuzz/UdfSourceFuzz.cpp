// UdfSource over damaged images. The input is an image in sparse form, so
// that mutations land on the descriptors rather than on runs of zeros: records
// of a 2-byte little-endian sector number, a 2-byte length (at most 2048) and
// that many bytes at the start of the sector; every other byte is zero. The
// image ends after its last record, and is at least 300 sectors long, so the
// anchor at sector 256 always has room. tests/fuzz/make-udf-seed writes seeds.
#include "installer/base/InstallerError.h"
#include "installer/medium/UdfSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t sectorBytes = 2048;
constexpr std::size_t maxSectors = 4096;
constexpr std::uint64_t readLimit = 2 << 20; // bytes read an input, all files together

struct StopReading {};

/// The image in a memory file; returns its descriptor, or -1.
int imageOf(const std::uint8_t* data, std::size_t size)
{
    int fd = memfd_create("udf-image", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t sectors = 300;
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::size_t sector = (data[at] | std::size_t(data[at + 1]) << 8) % maxSectors;
        std::size_t length = data[at + 2] | std::size_t(data[at + 3]) << 8;
        at += 4;
        if (length > sectorBytes)
            length = sectorBytes;
        if (length > size - at)
            length = size - at;
        if (pwrite(fd, data + at, length, off_t(sector * sectorBytes)) != ssize_t(length))
            std::abort();
        at += length;
        if (sector + 1 > sectors)
            sectors = sector + 1;
    }
    if (ftruncate(fd, off_t(sectors * sectorBytes)) != 0)
        std::abort();
    return fd;
}

void readEverything(const UdfSource& source)
{
    std::uint64_t total = 0;
    for (const UdfSource::Entry& entry : source.entries()) {
        if (source.find(entry.path) == nullptr)
            std::abort(); // every listed path is found again
        if (entry.isDirectory)
            continue;
        source.contiguousOffset(entry);
        std::uint64_t read = 0;
        try {
            source.read(entry, [&](const void*, std::size_t length) {
                read += length;
                total += length;
                if (total > readLimit)
                    throw StopReading();
            });
        } catch (const InstallerError&) {
            continue;
        }
        if (read != entry.size)
            std::abort(); // a read that ends without an error delivers the whole file
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = imageOf(data, size);
    if (fd < 0)
        return 0;
    try {
        UdfSource source("/proc/self/fd/" + std::to_string(fd));
        source.volumeId();
        readEverything(source);
    } catch (const InstallerError&) {
    } catch (const StopReading&) {
    }
    close(fd);
    return 0;
}
