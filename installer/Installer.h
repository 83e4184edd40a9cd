#ifndef QUILLON_INSTALLER_INSTALLER_H
#define QUILLON_INSTALLER_INSTALLER_H

#include "installer/Options.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/stages/Copier.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProgressPrinter;
class TargetDisk;

/// The whole run of `quillon --format`: the inspection of the medium and the
/// checks of every target (nothing written), then the stages that carry out
/// the plan: partition, format, copy, split a large install.wim, boot
/// loaders, flush, verify, and last what makes a stick boot: the EFI
/// loaders' names and the MBR boot code. The source is read once for all
/// targets; a target that fails is dropped (left not bootable) while the
/// others go on. Errors throw InstallerError; temporary files and loop
/// devices are gone on every way out.
class Installer {
public:
    struct Settings {
        /// Larger install.wim/esd files are split (by default those that
        /// would take a 4 GiB cluster chain or more).
        std::uint64_t splitAbove = fat32::largestWholeFile;
        /// Upper size of each .swm part.
        std::uint64_t partLimit = 3800ull * 1024 * 1024;
    };

    /// How one target of the run ended.
    struct Result {
        std::string target;
        ExitCode code = ExitCode::Success;
        std::string message; ///< why it failed; "" when done
    };

    Installer(const Options& options, ProgressPrinter& progress);
    Installer(const Options& options, ProgressPrinter& progress, const Settings& settings);

    /// Throws the first failure (with a single target, as it happened; with
    /// several, once the others are done, its code with the results line).
    void run();
    /// What was written on the first target, once `run()` got past copying.
    const std::vector<CopiedEntry>& copied() const { return written; }
    /// Each target's result, once `run()` has ended.
    const std::vector<Result>& results() const { return outcomes; }
    /// "Results: /dev/sdb: done; /dev/sdc: failed (exit code 6)." in the user's language.
    static std::string resultsLine(const std::vector<Result>& results);

private:
    struct RunState;  ///< what one run holds: the medium, the plan, the targets
    struct TargetRun; ///< one target: its disk, its file system's writer, its result
    using Stage = void (Installer::*)(RunState&);
    using TargetStage = void (Installer::*)(RunState&, TargetRun&);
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
    /// Runs `stage`, then stops here if a stop was asked for meanwhile.
    void step(Stage stage, RunState& run);
    /// Runs `stage` for every target still in the run, one after the other
    /// or each in a thread of its own; a target it fails is dropped.
    void eachTarget(TargetStage stage, RunState& run, bool inParallel = false);
    void dropTarget(RunState& run, TargetRun& target, const InstallerError& error);
    /// The progress moves on to `phase` (when the job has it).
    void enter(RunState& run, Phase phase);
    void enter(RunState& run, TargetRun& target, Phase phase);

    // The checks, before anything is written.
    void inspect(RunState& run);
    void prepareSplit(RunState& run);
    void prepareEfiLoader(RunState& run);
    void prepareSetupChanges(RunState& run);
    void checkTargets(RunState& run);
    std::unique_ptr<TargetDisk> openTarget(const std::string& name, RunState& run);
    void acquireTargets(RunState& run);
    void planPhases(RunState& run);
    // The stages that write the sticks.
    void partition(RunState& run, TargetRun& target);
    void checkCapacity(RunState& run, TargetRun& target);
    void format(RunState& run, TargetRun& target);
    void copyFiles(RunState& run);
    void convertEsd(RunState& run);
    void splitWim(RunState& run);
    void addBootLoaderFiles(RunState& run, TargetRun& target);
    void finishFileSystem(RunState& run, TargetRun& target);
    /// Takes what the copier wrote on `target` (the first one's for `copied()`).
    void noteCopied(TargetRun& target);
    void installBootLoader(RunState& run, TargetRun& target);
    void flush(RunState& run, TargetRun& target);
    void checkSplitParts(RunState& run, TargetRun& target);
    void verify(RunState& run, TargetRun& target);
    void revealEfiLoaders(RunState& run, TargetRun& target);
    void writeMbrCode(RunState& run, TargetRun& target);
    void finishRun(RunState& run);

    Options options;
    ProgressPrinter& progress;
    Settings settings;
    std::vector<CopiedEntry> written;
    std::vector<Result> outcomes;
};

#endif
