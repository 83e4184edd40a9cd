#ifndef QUILLON_INSTALLER_STAGES_CAPACITYCHECK_H
#define QUILLON_INSTALLER_STAGES_CAPACITYCHECK_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Progress;
class TargetDisk;

/// Where a capacity check writes and reads its probes: the stick past every
/// cache, or a stand-in of one in the tests.
class ProbeDevice {
public:
    virtual ~ProbeDevice() = default;
    /// Throws InstallerError(WriteError) when the device refuses.
    virtual void write(std::uint64_t position, const unsigned char* data, std::size_t length) = 0;
    /// False when the device gives an error.
    virtual bool read(std::uint64_t position, unsigned char* data, std::size_t length) = 0;
    /// Everything written is on the medium, out of the device's cache.
    virtual void flush() = 0;
};

/// Finds a stick that keeps less than it reports (counterfeit, or failing):
/// it writes distinct blocks at offsets spread over the range and at a
/// power-of-two ladder, flushes, reads them back, and looks closer between
/// the last good probe and the first bad one. A stick that drops writes
/// gives other bytes back; one that starts over after its real size gives a
/// later probe's bytes where an earlier one was written.
class CapacityCheck {
public:
    static constexpr std::size_t probeBytes = 64 * 1024;
    static constexpr std::size_t spreadProbes = 96;
    static constexpr std::size_t closerProbes = 32;

    /// Probes in [from, to) of `device`; `seed` makes this run's probes its own.
    CapacityCheck(ProbeDevice& device, std::uint64_t from, std::uint64_t to, std::uint64_t seed, Progress& progress);

    /// 0 when every probe came back as written; else about how many bytes
    /// from the start of the device keep what is written to them.
    std::uint64_t keptBytes();

    /// Puts zeros where probes were written.
    void clear();

    /// `count` offsets aligned to probeBytes, spread over [from, to), the
    /// first at `from` and the last block before `to` included.
    static std::vector<std::uint64_t> spread(std::uint64_t from, std::uint64_t to, std::size_t count);
    /// `from` and `from` + each power of two below `to - from`: a stick that
    /// starts over after a power of two (as counterfeit ones do) stores two of
    /// them in one place.
    static std::vector<std::uint64_t> ladder(std::uint64_t from, std::uint64_t to);

private:
    struct Finding {
        std::size_t firstBad;          ///< index of the first probe read back wrong, or the count
        std::uint64_t wrapsAt = 0;     ///< 0, or the size after which the device starts over
    };
    Finding probe(const std::vector<std::uint64_t>& offsets, std::uint64_t round);
    void fillProbe(std::vector<unsigned char>& block, std::uint64_t offset, std::uint64_t round) const;

    ProbeDevice& device;
    std::uint64_t from, to, seed;
    Progress& progress;
    std::vector<std::uint64_t> written;
};

/// The check on the held target, after partitioning and before formatting:
/// refuses, with InstallerError(TargetRefused), a stick that keeps less than
/// it reports, saying about how much it keeps.
void checkCapacity(const TargetDisk& target, Progress& progress);

#endif
