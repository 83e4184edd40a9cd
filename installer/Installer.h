#ifndef QUILLON_INSTALLER_INSTALLER_H
#define QUILLON_INSTALLER_INSTALLER_H

#include "installer/Copier.h"
#include "installer/Inspection.h"
#include "installer/Options.h"
#include "installer/UdfSource.h"

#include <cstdint>
#include <string>
#include <vector>

class Progress;

/// The whole run of `quillon --format`: the inspection of the medium and the
/// checks of the target (nothing written), then the stages that carry out
/// the plan: partition, format, copy, split a large install.wim, boot
/// loaders, flush, verify, and the MBR boot code last. Errors throw
/// InstallerError; temporary files and loop devices are gone on every way out.
class Installer {
public:
    struct Settings {
        /// Larger install.wim/esd files are split (by default those that
        /// would take a 4 GiB cluster chain or more).
        std::uint64_t splitAbove = Inspection::largestWholeWim;
        /// Upper size of each .swm part.
        std::uint64_t partLimit = 3800ull * 1024 * 1024;
    };

    Installer(const Options& options, Progress& progress);
    Installer(const Options& options, Progress& progress, const Settings& settings);

    void run();
    /// What was written, once `run()` got past copying.
    const std::vector<CopiedEntry>& copied() const { return written; }

    /// Bytes the entries take on FAT32 with `clusterBytes` clusters: files
    /// rounded to clusters, plus every folder's entries (long names).
    static std::uint64_t neededBytes(const std::vector<UdfSource::Entry>& entries, std::uint64_t clusterBytes);
    /// Estimated data bytes of the FAT32 file system mkfs.fat makes in a
    /// partition of `partitionBytes`; 0 when FAT32 does not fit at all.
    static std::uint64_t capacityBytes(std::uint64_t partitionBytes);

private:
    struct Job; ///< what one run holds: the medium, the plan, the target, the writer
    void inspect(Job& job);
    void prepareSplit(Job& job);
    void prepareEfiLoader(Job& job);
    void prepareSetupChanges(Job& job);
    void checkTarget(Job& job);
    void stopIfAsked();
    void setWeights(Job& job);
    void partitionAndFormat(Job& job);
    void copyFiles(Job& job);
    void convertEsd(Job& job);
    void splitWim(Job& job);
    void checkSplitParts(Job& job);
    void installBootLoader(Job& job);
    void flushAndVerify(Job& job);

    Options options;
    Progress& progress;
    Settings settings;
    std::vector<CopiedEntry> written;
};

#endif
