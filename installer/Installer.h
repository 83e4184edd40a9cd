#ifndef QUILLON_INSTALLER_INSTALLER_H
#define QUILLON_INSTALLER_INSTALLER_H

#include "installer/Options.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/stages/Copier.h"

#include <cstdint>
#include <vector>

class ProgressPrinter;

/// The whole run of `quillon --format`: the inspection of the medium and the
/// checks of the target (nothing written), then the stages that carry out
/// the plan: partition, format, copy, split a large install.wim, boot
/// loaders, flush, verify, and last what makes the stick boot: the EFI
/// loaders' names and the MBR boot code. Errors throw
/// InstallerError; temporary files and loop devices are gone on every way out.
class Installer {
public:
    struct Settings {
        /// Larger install.wim/esd files are split (by default those that
        /// would take a 4 GiB cluster chain or more).
        std::uint64_t splitAbove = fat32::largestWholeFile;
        /// Upper size of each .swm part.
        std::uint64_t partLimit = 3800ull * 1024 * 1024;
    };

    Installer(const Options& options, ProgressPrinter& progress);
    Installer(const Options& options, ProgressPrinter& progress, const Settings& settings);

    void run();
    /// What was written, once `run()` got past copying.
    const std::vector<CopiedEntry>& copied() const { return written; }

private:
    struct RunState; ///< what one run holds: the medium, the plan, the target, the writer
    using Stage = void (Installer::*)(RunState&);
    /// The parts of the job as its progress counts them.
    enum class Phase {
        Partition,
        CapacityCheck,
        Format,
        Copy,
        Convert,
        Split,
        BootLoader,
        Flush,
        SplitCheck,
        Verify,
        FileSystemCheck,
        Finish,
    };
    /// The progress moves on to `phase` (when the job has it).
    void enter(RunState& run, Phase phase);
    /// Runs `stage`, then stops here if a stop was asked for meanwhile.
    void step(Stage stage, RunState& run);

    // The checks, before anything is written.
    void inspect(RunState& run);
    void prepareSplit(RunState& run);
    void prepareEfiLoader(RunState& run);
    void prepareSetupChanges(RunState& run);
    void checkTarget(RunState& run);
    void acquireTarget(RunState& run);
    void planPhases(RunState& run);
    // The stages that write the stick.
    void partition(RunState& run);
    void checkCapacity(RunState& run);
    void format(RunState& run);
    void copyFiles(RunState& run);
    void convertEsd(RunState& run);
    void splitWim(RunState& run);
    void addBootLoaderFiles(RunState& run);
    void finishFileSystem(RunState& run);
    void installBootLoader(RunState& run);
    void flush(RunState& run);
    void checkSplitParts(RunState& run);
    void verify(RunState& run);
    void revealEfiLoaders(RunState& run);
    void writeMbrCode(RunState& run);

    Options options;
    ProgressPrinter& progress;
    Settings settings;
    std::vector<CopiedEntry> written;
};

#endif
