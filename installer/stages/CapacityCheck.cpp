/*
 * Tests whether a disk really stores data over its whole range by writing recognisable blocks,
 * flushing, and comparing what comes back. checkCapacity() wraps the held target in a ProbeDevice
 * and runs keptBytes(), which probes widely in round 1 and, if something is wrong without showing
 * a wrap, between the last good and first bad offset in round 2. Both rounds record their offsets
 * in one list, which clear() then overwrites with zeros. Each probe's content follows from seed,
 * round and offset, so it is generated again for the comparison instead of being kept.
 */
#include "installer/stages/CapacityCheck.h"

#include "installer/base/InstallerError.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Progress.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/stages/Partitioner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <unistd.h>

namespace {

// The text is shorter than the array, so the rest is zeros; all 16 bytes are written and compared.
constexpr char magic[16] = "QUILLON-PROBE";
constexpr std::size_t magicBytes = sizeof magic;
constexpr std::size_t headerBytes = magicBytes + 16; ///< magic, the run's seed, the probe's offset

void put64(unsigned char* p, std::uint64_t v)
{
    // Lowest byte first on every machine; get64() undoes it by starting from the highest.
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t get64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

CapacityCheck::CapacityCheck(ProbeDevice& probed, std::uint64_t start, std::uint64_t end, std::uint64_t runSeed,
                             Progress& reporter)
    : device(probed), from(start), to(end), seed(runSeed), progress(reporter)
{
}

std::vector<std::uint64_t> CapacityCheck::spread(std::uint64_t start, std::uint64_t end, std::size_t count)
{
    std::vector<std::uint64_t> offsets;
    // Rounds up, so no probe touches bytes before the range. A range without room for one whole
    // block gives no offsets.
    start = (start + probeBytes - 1) / probeBytes * probeBytes;
    if (end < start + probeBytes || count == 0)
        return offsets;
    const std::uint64_t last = (end - probeBytes) / probeBytes * probeBytes;
    for (std::size_t i = 0; i < count; ++i) {
        // With start 0, end 1 MiB and 4 probes, last is 15 * 64 KiB = 983040 and the step 327680,
        // which gives blocks 0, 5, 10 and 15. Dividing before multiplying keeps the product within
        // last - start.
        std::uint64_t at = count == 1 ? last : start + (last - start) / (count - 1) * i;
        at = at / probeBytes * probeBytes;
        // The division may fall short of the end, so the final probe is set to the last whole
        // block outright.
        if (i + 1 == count)
            at = last;
        // With more probes than blocks, rounding down repeats offsets. Dropping the repeats keeps
        // the list strictly ascending, which probe() and keptBytes() rely on.
        if (offsets.empty() || at > offsets.back())
            offsets.push_back(at);
    }
    return offsets;
}

void CapacityCheck::fillProbe(std::vector<unsigned char>& block, std::uint64_t offset, std::uint64_t round) const
{
    block.assign(probeBytes, 0);
    std::memcpy(block.data(), magic, magicBytes);
    // The round is mixed in so that a block left from round 1 is not taken for one of round 2.
    put64(block.data() + magicBytes, seed ^ round);
    put64(block.data() + magicBytes + 8, offset);
    std::mt19937_64 bytes(seed ^ round ^ (offset * 0x9E3779B97F4A7C15ull));
    // The 32 header bytes leave 65504, exactly 8188 values of 8 bytes, so the block is filled to
    // its end.
    for (std::size_t at = headerBytes; at + 8 <= probeBytes; at += 8)
        put64(block.data() + at, bytes());
}

std::vector<std::uint64_t> CapacityCheck::ladder(std::uint64_t start, std::uint64_t end)
{
    std::vector<std::uint64_t> offsets;
    start = (start + probeBytes - 1) / probeBytes * probeBytes;
    // Also keeps the subtraction in the loop's condition from going below zero.
    if (end < start + probeBytes)
        return offsets;
    offsets.push_back(start);
    // The condition leaves room for a whole block at each step. From 0 to 1 MiB the offsets are 0,
    // 64, 128, 256 and 512 KiB; a step of 1 MiB would end outside.
    for (std::uint64_t step = probeBytes; step <= end - probeBytes - start; step *= 2)
        offsets.push_back(start + step);
    return offsets;
}

CapacityCheck::Finding CapacityCheck::probe(const std::vector<std::uint64_t>& offsets, std::uint64_t round)
{
    std::vector<unsigned char> block, back(probeBytes);
    // All probes are written before the first is read. Reading each one at once would miss a later
    // write that lands on an earlier place.
    for (std::uint64_t offset : offsets) {
        fillProbe(block, offset, round);
        device.write(offset, block.data(), block.size());
        written.push_back(offset);
        progress.pulse();
        progress.stopIfAsked();
    }
    device.flush();
    Finding finding{offsets.size()};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        fillProbe(block, offsets[i], round);
        bool same = device.read(offsets[i], back.data(), back.size()) && back == block;
        progress.pulse();
        if (same)
            continue;
        // firstBad starts as the count, so min() keeps the lowest failing index and an untouched
        // count means that all came back.
        finding.firstBad = std::min(finding.firstBad, i);
        // A later probe of this round where this one was written: the device starts over.
        bool ours = std::memcmp(back.data(), magic, magicBytes) == 0 && get64(back.data() + magicBytes) == (seed ^ round);
        std::uint64_t recorded = get64(back.data() + magicBytes + 8);
        // Every such distance is a multiple of where it starts over.
        if (ours && recorded > offsets[i])
            finding.wrapsAt = std::gcd(finding.wrapsAt, recorded - offsets[i]);
    }
    return finding;
}

std::uint64_t CapacityCheck::keptBytes()
{
    std::vector<std::uint64_t> offsets = spread(from, to, spreadProbes), steps = ladder(from, to);
    offsets.insert(offsets.end(), steps.begin(), steps.end());
    // unique() removes neighbours only, so the merged lists are sorted first.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    Finding wide = probe(offsets, 1);
    if (wide.firstBad == offsets.size())
        return 0;
    if (wide.wrapsAt)
        return wide.wrapsAt;
    // Closer between the last good probe and the first bad one.
    std::uint64_t low = wide.firstBad == 0 ? from : offsets[wide.firstBad - 1] + probeBytes;
    std::uint64_t high = offsets[wide.firstBad];
    // Adjacent good and bad probes leave no gap: the list is empty, firstBad is 0 and low is
    // returned below.
    std::vector<std::uint64_t> closer = spread(low, high, closerProbes);
    Finding near = probe(closer, 2);
    if (near.wrapsAt)
        return near.wrapsAt;
    // What it keeps reaches at least to the end of the last probe that came back.
    if (near.firstBad == 0)
        return low;
    // If all closer probes came back, the answer ends with the last of them, directly before the
    // first bad one.
    return (near.firstBad < closer.size() ? closer[near.firstBad - 1] : closer.back()) + probeBytes;
}

void CapacityCheck::clear()
{
    std::vector<unsigned char> zeros(probeBytes, 0);
    // Covers both rounds, as probe() appends to the same list.
    for (std::uint64_t offset : written)
        device.write(offset, zeros.data(), zeros.size());
    device.flush();
    written.clear();
}

namespace {

/// The held target through a second descriptor with direct I/O where it
/// can (the page cache keeps nothing then), else with the page cache
/// dropped before reading.
class TargetProbes final : public ProbeDevice {
public:
    explicit TargetProbes(const TargetDisk& disk)
        : target(disk), direct(diskio::reopenDirect(disk.fd())), buffer(diskio::alignedBuffer(CapacityCheck::probeBytes))
    {
    }
    void write(std::uint64_t position, const unsigned char* data, std::size_t length) override
    {
        // Copied through the aligned buffer because direct I/O refuses arbitrary addresses. It
        // holds probeBytes, so length must not exceed that.
        std::memcpy(buffer.get(), data, length);
        diskio::writeFully(fd(), buffer.get(), length, position, target.path());
    }
    bool read(std::uint64_t position, unsigned char* data, std::size_t length) override
    {
        if (!diskio::readFully(fd(), buffer.get(), length, position))
            return false;
        std::memcpy(data, buffer.get(), length);
        return true;
    }
    void flush() override
    {
        diskio::syncOrFail(target.fd());
        // Comes after the sync because dirty pages are not dropped. Without it, the fallback
        // descriptor could read the probes back from memory.
        posix_fadvise(target.fd(), 0, 0, POSIX_FADV_DONTNEED);
    }

private:
    int fd() const { return direct.valid() ? direct.get() : target.fd(); }
    const TargetDisk& target;
    OwnedFd direct;
    diskio::AlignedBuffer buffer;
};

} // namespace

void checkCapacity(const TargetDisk& target, Progress& progress)
{
    progress.message(tr("Checking that the stick keeps what is written to it..."));
    TargetProbes probes(target);
    std::random_device random;
    // random_device yields 32 bits a call, so two calls make the 64-bit seed.
    CapacityCheck check(probes, partitioner::partitionStart, target.size(),
                        std::uint64_t(random()) << 32 | random(), progress);
    std::uint64_t kept = check.keptBytes();
    // Runs before the verdict, so the probes are overwritten on a refused stick as well.
    check.clear();
    if (kept == 0)
        return;
    fail(ExitCode::TargetRefused,
         fill(tr("{target} reports {size} but keeps only about {kept} of what is written to it: it is counterfeit or "
                 "failing. Use another stick; nothing of the medium was written."),
              {{"target", target.path()},
               {"size", text::formatSize(double(target.size()))},
               {"kept", text::formatSize(double(kept))}}));
}
