/*
 * Writes a Windows medium onto one or more disks as bootable FAT32 sticks. One RunState passes
 * through a fixed order of stages, checks first, and each stage relies on what earlier ones left
 * in it. Shared stages run once, reading the source a single time and fanning the data out to
 * every target still in the run. Stages that belong to one disk go through eachTarget, which with
 * several targets drops a failed one and lets the others go on. What makes a stick bootable is
 * written at the very end.
 */
#include "installer/Installer.h"

#include "installer/Plan.h"
#include "installer/base/InstallerError.h"
#include "installer/base/InvokingUser.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/ProgressPrinter.h"
#include "installer/base/TempDirectory.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"
#include "installer/blockdev/LoopDevice.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/fat/Fat32Space.h"
#include "installer/fat/Fat32Writer.h"
#include "installer/medium/MediumFacts.h"
#include "installer/medium/SourceFile.h"
#include "installer/medium/UdfSource.h"
#include "installer/setup/PasswordFile.h"
#include "installer/setup/SetupChanges.h"
#include "installer/stages/BootLoader.h"
#include "installer/stages/CapacityCheck.h"
#include "installer/stages/CopyFanOut.h"
#include "installer/stages/Formatter.h"
#include "installer/stages/Partitioner.h"
#include "installer/stages/Verifier.h"
#include "installer/wim/EsdExporter.h"
#include "installer/wim/WimFile.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <pthread.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

using text::mebibytes;
using text::Rounding;

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

// Works by integer division: 2049 in units of 2048 gives 4096 / 2048 * 2048 = 4096, and an exact
// multiple stays as it is. The unit must not be zero.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

/// What a UEFI PC boots on its own: efi/boot/boot*.efi, in any case.
bool isEfiLoader(const std::string& path)
{
    // The length test keeps out plain "boot.efi", which has exactly 8 characters and both the
    // prefix and the suffix; "bootx64.efi" has 11 and passes.
    std::string name = text::lower(text::nameOf(path));
    return text::lower(text::parentOf(path)) == "efi/boot" && name.rfind("boot", 0) == 0 && name.size() > 8 &&
           name.compare(name.size() - 4, 4, ".efi") == 0;
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        fail(ExitCode::Internal, fill(tr("Cannot read {file}: {reason}."), {{"file", path}, {"reason", errnoText(errno)}}));
    return std::uint64_t(info.st_size);
}

} // namespace

// What one target carries through the stages. The copier is built on the writer and the writer on
// the disk's descriptor. Members are destroyed in reverse order of declaration, so each goes
// before the one it depends on.
struct Installer::TargetRun {
    // The position in RunState::targets, under which the progress and eachTarget's failures also
    // know the target. Dropped targets therefore stay in the vector instead of being erased.
    std::size_t index = 0;
    std::string name; ///< as the command line gave it
    std::unique_ptr<TargetProgress> progress;
    std::unique_ptr<TargetDisk> disk;
    std::uint64_t partitionBytes = 0;
    std::unique_ptr<Fat32Writer> writer;
    std::unique_ptr<Copier> copier;
    // The copier's record of what it wrote, which verify compares with the stick.
    std::vector<CopiedEntry> written;
    // Cleared by dropTarget; later stages then pass the target over, but its result is still
    // reported.
    bool alive = true;
    Result result;
};

// What the stages share. The order of the members matters at the end of a run: fanOut, which was
// given pointers to the copiers, goes before targets; the WIM handle goes before its loop device
// and the temporary folder; and sourceFile outlasts the loop device laid over its descriptor.
struct Installer::RunState {
    InvokingUser user;
    std::unique_ptr<SourceFile> sourceFile; ///< opened with the user's rights; all reading goes through it
    std::unique_ptr<UdfSource> source;
    MediumFacts media;
    std::unique_ptr<SetupChanges> changes;
    Plan plan;
    TempDirectory temp;
    std::unique_ptr<LoopDevice> wimLoop;
    std::unique_ptr<WimFile> wim;   ///< the install image being split
    std::uint64_t wimOffset = 0;    ///< where the install image lies in the medium
    std::vector<std::string> parts; ///< the split parts' names, in order
    bool convert = false;  ///< the install image is a solid ESD: converted to a WIM before splitting
    std::string converted; ///< that WIM, in the temporary folder
    std::string efiLoader; ///< taken out of boot.wim; "" when none
    std::vector<TargetRun> targets;
    std::vector<Phase> phases; ///< the job's phases as the progress follows them
    std::unique_ptr<CopyFanOut> fanOut; ///< copies into every target still in the run

    bool several() const { return targets.size() > 1; }
};

Installer::Installer(const Options& opts, ProgressPrinter& reporter) : Installer(opts, reporter, Settings{}) {}

Installer::Installer(const Options& opts, ProgressPrinter& reporter, const Settings& chosen)
    : options(opts), progress(reporter), settings(chosen)
{
}

void Installer::run()
{
    // finishRun fills outcomes again, but a failed check leaves before that, and the results of an
    // earlier run would then still stand.
    written.clear();
    outcomes.clear();
    RunState run;
    // ---- checks: nothing is written until every one has passed ----
    for (Stage stage : {&Installer::inspect, &Installer::prepareSplit, &Installer::prepareEfiLoader,
                        &Installer::prepareSetupChanges, &Installer::checkTargets, &Installer::acquireTargets,
                        &Installer::planPhases})
        step(stage, run);

    // ---- the targets are written from here on ----
    for (TargetStage stage : {&Installer::partition, &Installer::checkCapacity, &Installer::format})
        eachTarget(stage, run);
    // copyFiles makes the fan-out that splitWim writes through, and convertEsd makes the WIM
    // handle that splitWim needs when the image is a solid ESD.
    for (Stage stage : {&Installer::copyFiles, &Installer::convertEsd, &Installer::splitWim})
        step(stage, run);
    // The boot loader's files go through the copier, so they must be added before finishFileSystem
    // writes the directories and FATs. checkSplitParts finds the parts through that file system
    // and so has to come after it.
    for (TargetStage stage : {&Installer::addBootLoaderFiles, &Installer::finishFileSystem,
                              &Installer::installBootLoader, &Installer::flush, &Installer::checkSplitParts})
        eachTarget(stage, run);
    // The one stage that runs in parallel: each target reads back its own disk, so a slow stick
    // does not add its time to the others'.
    eachTarget(&Installer::verify, run, true);
    for (TargetStage stage : {&Installer::revealEfiLoaders, &Installer::writeMbrCode})
        eachTarget(stage, run);
    finishRun(run);
}

// An error from a shared stage ends the whole run, since it is not caught here. During copying,
// the failure of a single target goes through the fan-out's callback instead.
void Installer::step(Stage stage, RunState& run)
{
    (this->*stage)(run);
    // A closed output is seen here even when nothing was written since it closed.
    progress.stopIfAsked();
}

namespace {

/// Starts `work` in a thread with every signal blocked, so they stay with
/// the main thread.
std::thread quietThread(std::function<void()> work)
{
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits the mask of its creator, so signals are blocked before it starts;
    // blocking them inside it would leave a moment in which it could receive one. The caller's own
    // mask is put back right after.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread thread(std::move(work));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

} // namespace

void Installer::eachTarget(TargetStage stage, RunState& run, bool inParallel)
{
    // One slot for each target, so parallel attempts write to different elements and need no lock.
    // Catching inside the attempt is required as well: an exception that leaves a thread's
    // function ends the process.
    std::vector<std::exception_ptr> failures(run.targets.size());
    auto attempt = [&](TargetRun& target) {
        try {
            (this->*stage)(run, target);
        } catch (...) {
            failures[target.index] = std::current_exception();
        }
    };
    if (inParallel && run.several()) {
        std::vector<std::thread> threads;
        for (TargetRun& target : run.targets)
            if (target.alive)
                threads.push_back(quietThread([&attempt, &target] { attempt(target); }));
        // The threads use attempt and failures by reference, so all of them must have ended before
        // the failures are read or this function returns.
        for (std::thread& thread : threads)
            thread.join();
    } else {
        for (TargetRun& target : run.targets)
            if (target.alive)
                attempt(target);
    }
    // A stop, or anything but the installer's own errors, ends the whole run.
    for (const auto& failure : failures) {
        // This pass runs before any target is dropped. If target 0 has a write error and target 1
        // was cancelled, the run ends as cancelled and target 0 is not dropped first. Exceptions
        // of other types are not caught here and leave at once.
        if (!failure)
            continue;
        try {
            std::rethrow_exception(failure);
        } catch (const InstallerError& error) {
            if (error.code() == ExitCode::Cancelled || !run.several())
                throw;
        }
    }
    // Targets are dropped one by one, and one that has failed but is not yet dropped still counts
    // as alive. If both of two targets failed, finishRun is therefore called only after the second
    // drop, when both results are recorded.
    for (TargetRun& target : run.targets) {
        if (!failures[target.index])
            continue;
        try {
            std::rethrow_exception(failures[target.index]);
        } catch (const InstallerError& error) {
            dropTarget(run, target, error);
        }
    }
    progress.stopIfAsked();
}

// Called by eachTarget after a stage and by the fan-out in the middle of a copy. With several
// targets, losing the last one leads through finishRun to its closing error, so no later stage
// runs.
void Installer::dropTarget(RunState& run, TargetRun& target, const InstallerError& error)
{
    target.alive = false;
    target.result.code = error.code();
    target.result.message = error.what();
    // Its writer goes with what it still had queued: the stick stays as a
    // failed one stays, not bootable.
    target.copier.reset();
    target.writer.reset();
    progress.messageFor(target.index, error.what());
    progress.drop(target.index);
    if (std::none_of(run.targets.begin(), run.targets.end(), [](const TargetRun& t) { return t.alive; }))
        finishRun(run);
}

void Installer::finishRun(RunState& run)
{
    // The results are stored before anything below can fail, so they can be read even when this
    // function ends in an error.
    outcomes.clear();
    for (const TargetRun& target : run.targets) {
        Result result = target.result;
        result.target = target.name;
        outcomes.push_back(result);
    }
    // The first failure in the order of the targets gives the exit code of the run: with done, 6
    // and 4 it is 6.
    auto failed = std::find_if(outcomes.begin(), outcomes.end(),
                               [](const Result& result) { return result.code != ExitCode::Success; });
    if (std::any_of(run.targets.begin(), run.targets.end(), [](const TargetRun& t) { return t.alive; }))
        progress.finish();
    for (const TargetRun& target : run.targets)
        progress.result(target.index, int(target.result.code));
    if (!run.several()) {
        progress.message(tr("Done."));
        return;
    }
    if (failed == outcomes.end()) {
        progress.message(tr("Done."));
        progress.lastLine(resultsLine(outcomes));
        return;
    }
    fail(failed->code, resultsLine(outcomes));
}

std::string Installer::resultsLine(const std::vector<Result>& results)
{
    std::string list;
    for (const Result& result : results) {
        std::string said = result.code == ExitCode::Success
                               ? std::string(tr("done"))
                               : fill(tr("failed (exit code {code})"), {{"code", std::to_string(int(result.code))}});
        list += (list.empty() ? "" : "; ") + result.target + ": " + said;
    }
    // TRANSLATORS: {list} is "/dev/sdb: done; /dev/sdc: failed (exit code 6)".
    return fill(tr("Results: {list}."), {{"list", list}});
}

void Installer::inspect(RunState& run)
{
    progress.message(tr("Checking the image..."));
    run.user = InvokingUser::fromEnvironment();
    run.sourceFile = std::make_unique<SourceFile>(options.source, run.user);
    run.source = std::make_unique<UdfSource>(run.sourceFile->fd(), options.source);
    run.media = MediumFacts::inspect(*run.source, settings.splitAbove);
    // A copy, so the password read from the file goes to SetupChanges without being put into
    // options.
    SetupOptions setup = options.setup;
    if (!options.passwordFile.empty())
        setup.password = passwordfile::read(options.passwordFile, run.user);
    run.changes = std::make_unique<SetupChanges>(setup, run.media);
    // These files are not on the medium, so the plan has to be told their paths and sizes.
    std::vector<TreeEntry> added;
    for (const auto& file : run.changes->addedFiles())
        added.push_back({file.path, false, file.content.size()});
    run.plan = Plan::make(*run.source, {settings.splitAbove, settings.partLimit}, added);
    for (const auto& warning : run.plan.warnings)
        progress.warning(warning);
    if (run.plan.armUefiOnly)
        progress.message(tr("ARM64 medium (efi/boot/bootaa64.efi only): the stick is written for UEFI PCs only."));
    std::string version = run.media.windowsVersion();
    // Only a warning: the changes are still made. An empty version means it could not be told,
    // which has a message of its own.
    if (!run.changes->empty() && version != "11")
        progress.warning(version.empty()
                             ? std::string(tr("The set-up options are made for Windows 11; this medium is of an unknown version."))
                             : fill(tr("The set-up options are made for Windows 11; this medium is Windows {version}."),
                                    {{"version", version}}));
}

namespace {

/// A read-only loop device over `entry`, stored in one piece at `offset` of the medium.
std::unique_ptr<LoopDevice> loopOver(int sourceFd, std::uint64_t offset, const UdfSource::Entry& entry)
{
    // A loop device shows whole sectors only, so the size is rounded up to keep the end of the
    // file readable: 5000 bytes become 6144.
    return std::make_unique<LoopDevice>(sourceFd, offset, roundUp(entry.size, 2048), LoopDevice::Access::ReadOnly,
                                        ExitCode::BadSource);
}

/// A WIM handle for the install image being split, refused now if it cannot be.
std::unique_ptr<WimFile> splittable(const std::string& path, const std::string& name)
{
    // For a WIM this runs among the checks, before a target is touched. For a solid ESD it can run
    // only in convertEsd, since the WIM to look at does not exist earlier.
    auto wim = std::make_unique<WimFile>(path, name);
    wim->setMaxPartBytes(fat32::largestWholeFile);
    wim->checkSplittable();
    return wim;
}

} // namespace

void Installer::prepareSplit(RunState& run)
{
    const UdfSource::Entry* wim = run.plan.split;
    // A null split means that no image has to be split; convertEsd is then skipped through
    // convert, and splitWim tests the same pointer.
    if (!wim)
        return;
    std::int64_t offset = run.source->contiguousOffset(*wim);
    // A negative offset stands for a file in several pieces. A loop device covers one continuous
    // range, so such a file cannot be opened through it.
    if (offset < 0)
        fail(ExitCode::BadSource, fill(tr("{file} is not stored in one piece on the medium, so it cannot be split."),
                                       {{"file", wim->path}}));
    run.wimOffset = std::uint64_t(offset);
    // Kept in the RunState because its path is used long after this stage: by the WIM handle while
    // splitting, or by the conversion as its input.
    run.wimLoop = loopOver(run.sourceFile->fd(), run.wimOffset, *wim);
    // A solid ESD cannot be split as it is: it is converted to a WIM first,
    // in temporary space. A WIM is split straight onto the stick.
    run.convert = run.media.wimRead && run.media.wim.solid();
    if (!run.convert) {
        run.wim = splittable(run.wimLoop->path(), wim->path);
        return;
    }
    run.converted = run.temp.path() + "/install.wim";
    // Tested during the checks, though the conversion comes after copying: a lack of space would
    // otherwise show only when the targets were already partly written.
    std::uint64_t needed = esdexporter::wimBytesEstimate(wim->size, run.media.wim.totalBytes);
    std::uint64_t free = run.temp.freeBytes();
    if (needed > free)
        fail(ExitCode::Internal,
             fill(tr("Converting {file} needs {needed} of temporary space in {folder}, which has {free} free; set TMPDIR "
                     "to a roomier folder."),
                  {{"file", wim->path},
                   {"needed", mebibytes(needed, Rounding::Up)},
                   {"folder", TempDirectory::base()},
                   {"free", mebibytes(free, Rounding::Down)}}));
}

namespace {

/// The path wimlib can open for `bootWim`: a read-only loop device over its
/// extent, or a copy in `folder` when it is not stored in one piece.
std::string openableWim(const UdfSource& source, int sourceFd, const UdfSource::Entry& bootWim,
                        const std::string& folder, std::unique_ptr<LoopDevice>& loop)
{
    // The caller owns loop and must keep it for as long as it uses the returned path. When a copy
    // is made, loop stays as it was and the file lies in the temporary folder.
    std::int64_t offset = source.contiguousOffset(bootWim);
    if (offset >= 0) {
        loop = loopOver(sourceFd, std::uint64_t(offset), bootWim);
        return loop->path();
    }
    std::string copy = folder + "/boot.wim";
    FILE* out = std::fopen(copy.c_str(), "wb");
    if (!out)
        fail(ExitCode::Internal, fill(tr("Cannot write {file}: {reason}."), {{"file", copy}, {"reason", errnoText(errno)}}));
    // Closes the file also when the callback below throws. On return it closes before the caller
    // can open the copy, so the buffered bytes have been written out by then.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(out, &std::fclose);
    source.read(bootWim, [&](const void* data, std::size_t length) {
        if (std::fwrite(data, 1, length, out) != length)
            fail(ExitCode::Internal,
                 fill(tr("Cannot write {file}: {reason}."), {{"file", copy}, {"reason", errnoText(errno)}}));
    });
    return copy;
}

} // namespace

void Installer::prepareEfiLoader(RunState& run)
{
    if (!run.plan.needsEfiLoader)
        return;
    // Media without efi/boot/bootx64.efi keep the loader in boot.wim.
    if (run.plan.bootWim) {
        try {
            // Declared before bootImage and so destroyed after it: the device stays while the WIM
            // is open.
            std::unique_ptr<LoopDevice> loop;
            WimFile bootImage(openableWim(*run.source, run.sourceFile->fd(), *run.plan.bootWim, run.temp.path(), loop),
                              run.plan.bootWim->path);
            run.efiLoader = run.temp.path() + "/bootx64.efi";
            bootImage.extractFile(1, "Windows/Boot/EFI/bootmgfw.efi", run.efiLoader);
            std::uint64_t size = fileSize(run.efiLoader);
            // The planned entry takes the size of the extracted file, which planPhases adds to the
            // bytes to copy.
            for (auto& entry : run.plan.onStick)
                if (!entry.isDirectory && text::lower(entry.path) == "efi/boot/bootx64.efi")
                    entry.size = size;
        } catch (const InstallerError& error) {
            if (error.code() == ExitCode::Cancelled)
                throw;
            // The path was set before the extraction. Left in place, it would make copyFiles look
            // for a loader that may be missing or incomplete; emptied, it also brings the warning
            // below.
            run.efiLoader.clear();
            // TRANSLATORS: {reason} is a whole sentence of its own.
            progress.warning(fill(tr("The EFI loader cannot be taken out of {file}. {reason}"),
                                  {{"file", run.plan.bootWim->path}, {"reason", error.what()}}));
        }
    }
    if (run.efiLoader.empty())
        progress.warning(tr("The medium has no EFI loader (efi/boot/bootx64.efi); UEFI PCs will not boot the stick."));
}

void Installer::prepareSetupChanges(RunState& run)
{
    if (run.changes->empty())
        return;
    // Lives until the end of this function, because prepare reads boot.wim through it. When
    // boot.wim is not changed, loop stays null and both paths stay empty.
    std::unique_ptr<LoopDevice> loop;
    std::string local, mediumPath;
    if (run.changes->changesBootWim()) {
        // The options were checked against the medium: its boot.wim is there.
        const UdfSource::Entry* bootWim = run.source->find(SetupChanges::bootWimPath);
        mediumPath = bootWim->path;
        local = openableWim(*run.source, run.sourceFile->fd(), *bootWim, run.temp.path(), loop);
    }
    run.changes->prepare(local, mediumPath, run.temp.path(), progress);
    // A changed file may differ in size from the one on the medium, so the plan takes the size of
    // what will really be copied.
    for (auto& entry : run.plan.onStick) {
        std::string replacement = entry.isDirectory ? "" : run.changes->replacementFor(entry.path);
        if (!replacement.empty())
            entry.size = fileSize(replacement);
    }
}

namespace {

/// "a and b are the same target", when `name` names what `other` opened.
void refuseTwice(const std::string& name, const std::string& otherName, const TargetDisk& other)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a target already opened is recognised by the
    // object and not by its name. If stat fails, this returns quietly and openTarget passes on its
    // first error.
    if (stat(name.c_str(), &info) == 0 && other.sameObjectAs(info))
        fail(ExitCode::TargetRefused,
             fill(tr("{target} and {other} are the same target."), {{"target", name}, {"other", otherName}}));
}

} // namespace

std::unique_ptr<TargetDisk> Installer::openTarget(const std::string& name, RunState& run)
{
    try {
        return std::make_unique<TargetDisk>(name, run.user, run.sourceFile->info());
    } catch (const InstallerError&) {
        // An image file given twice finds itself locked: say why.
        for (const TargetRun& other : run.targets)
            refuseTwice(name, other.name, *other.disk);
        throw;
    }
}

// A refusal here ends the run for all targets, even if the others would do: nothing has been
// written yet, and dropping single targets starts only with eachTarget.
void Installer::checkTargets(RunState& run)
{
    for (const std::string& name : options.targets) {
        TargetRun target;
        // Taken before the target is added, so it equals the position the target will have.
        target.index = run.targets.size();
        target.name = name;
        target.disk = openTarget(name, run);
        target.partitionBytes = partitioner::partitionBytes(target.disk->size());
        // Checked for each target, because the cluster size follows from the size of its partition
        // and may differ from disk to disk.
        run.plan.checkClusterChains(fat32space::defaultClusterBytes(target.partitionBytes));
        if (!run.plan.fitsOn(target.disk->size()))
            fail(ExitCode::TargetTooSmall,
                 fill(tr("{target} is too small: the medium needs {needed} MiB, the target holds {size}."),
                      {{"target", name},
                       {"needed", std::to_string(run.plan.smallestDiskMiB())},
                       {"size", mebibytes(target.disk->size(), Rounding::Down)}}));
        // Two names of one disk would be written twice at once.
        for (const TargetRun& other : run.targets)
            if (other.disk->sameObjectAs(*target.disk))
                fail(ExitCode::TargetRefused,
                     fill(tr("{target} and {other} are the same target."), {{"target", name}, {"other", other.name}}));
        run.targets.push_back(std::move(target));
    }
    std::vector<std::string> names;
    // A second loop, so that progress lines are set up only once every target has been accepted.
    for (TargetRun& target : run.targets) {
        names.push_back(target.name);
        target.progress = std::make_unique<TargetProgress>(progress, target.index);
    }
    progress.setTargets(names);
}

void Installer::acquireTargets(RunState& run)
{
    // All disks are acquired before the first is partitioned, so one that cannot be had stops the
    // run with none of them changed.
    for (TargetRun& target : run.targets)
        target.disk->acquire(*target.progress);
}

void Installer::planPhases(RunState& run)
{
    std::uint64_t copyBytes = 0;
    for (const auto& entry : run.plan.onStick)
        copyBytes += entry.size;
    std::uint64_t splitBytes = run.plan.split ? run.plan.split->size : 0; // the parts, written once
    using Kind = JobEstimate::Kind;
    // The order must be that in which run() enters the phases, and a phase is listed only when its
    // stage will do something or counts as a step anyway.
    std::vector<std::pair<Phase, JobEstimate::Phase>> planned = {
        {Phase::Partition, {Kind::Step, 1}},
        {Phase::CapacityCheck, {Kind::Step, 2}},
        {Phase::Format, {Kind::Step, 1}},
        {Phase::Copy, {Kind::Copy, copyBytes}},
    };
    if (run.convert)
        planned.push_back({Phase::Convert, {Kind::Convert, splitBytes}});
    if (run.plan.split)
        planned.push_back({Phase::Split, {Kind::Copy, splitBytes}});
    planned.push_back({Phase::BootLoader, {Kind::Step, 1}});
    planned.push_back({Phase::Flush, {Kind::Step, 1}});
    if (run.plan.split)
        planned.push_back({Phase::SplitCheck, {Kind::Step, 1}});
    if (options.verify) {
        // Verifying reads back the copied files and the split parts: 1 GiB copied and 5 GiB split
        // make 6 GiB to verify.
        planned.push_back({Phase::Verify, {Kind::Verify, copyBytes + splitBytes}});
        planned.push_back({Phase::FileSystemCheck, {Kind::Step, 2}});
    }
    planned.push_back({Phase::Finish, {Kind::Step, 1}});
    std::vector<JobEstimate::Phase> phases;
    for (const auto& [phase, estimate] : planned) {
        // Both lists grow together, so a phase has the same position here as in the progress plan.
        // The two enter functions depend on that.
        run.phases.push_back(phase);
        phases.push_back(estimate);
    }
    progress.plan(phases);
}

void Installer::enter(RunState& run, Phase phase)
{
    // Turns the phase into its position in the plan. Without a split and without verifying, Finish
    // is the seventh phase, at position 6. A phase that was not planned is ignored.
    auto found = std::find(run.phases.begin(), run.phases.end(), phase);
    if (found != run.phases.end())
        progress.enter(std::size_t(found - run.phases.begin()));
}

// Moves only this target's progress, for stages that each target goes through by itself.
void Installer::enter(RunState& run, TargetRun& target, Phase phase)
{
    auto found = std::find(run.phases.begin(), run.phases.end(), phase);
    if (found != run.phases.end())
        target.progress->enter(std::size_t(found - run.phases.begin()));
}

void Installer::partition(RunState& run, TargetRun& target)
{
    TargetDisk& disk = *target.disk;
    Progress& said = *target.progress;
    enter(run, target, Phase::Partition);
    said.message(fill(tr("Partitioning {device}..."), {{"device", disk.path()}}));
    said.pulse();
    // The window may have gone while this line waited to be read: the last
    // moment to stop with nothing written.
    said.stopIfAsked();
    // The disk is checked again right before its first write, since time has passed since it was
    // acquired.
    disk.checkUnchanged();
    partitioner::partition(disk.fd(), disk.size());
    // A warning is enough, because the later stages write through the descriptor of the whole disk
    // at a known offset and do not need the system to know the new partition.
    std::string warning = disk.rereadPartitions();
    if (!warning.empty())
        said.warning(warning);
}

// The leading :: below picks the free function; the bare name would find this member.
void Installer::checkCapacity(RunState& run, TargetRun& target)
{
    enter(run, target, Phase::CapacityCheck);
    ::checkCapacity(*target.disk, *target.progress);
}

void Installer::format(RunState& run, TargetRun& target)
{
    enter(run, target, Phase::Format);
    target.progress->message(tr("Formatting..."));
    target.progress->pulse();
    formatter::format(*target.disk, target.partitionBytes, formatter::volumeLabel(run.source->volumeId()),
                      *target.progress);
}

void Installer::copyFiles(RunState& run)
{
    std::vector<Copier*> copiers;
    for (TargetRun& target : run.targets) {
        if (!target.alive)
            continue;
        target.disk->checkUnchanged();
        target.writer = std::make_unique<Fat32Writer>(target.disk->fd(), partitioner::partitionStart);
        target.copier = std::make_unique<Copier>(*target.writer, target.disk->fd(), *target.progress);
        // Files for which isEfiLoader is true are copied with the rest, but their names stay
        // hidden until revealEfiLoaders.
        target.copier->holdBackNames(isEfiLoader);
        copiers.push_back(target.copier.get());
    }
    // Copier i is that of the i-th target still in the run.
    std::vector<std::size_t> owners;
    // Needed once a target has been dropped: with targets 0 and 2 left, owners is {0, 2}, and a
    // failure of copier 1 must drop target 2.
    for (const TargetRun& target : run.targets)
        if (target.alive)
            owners.push_back(target.index);
    // owners is captured by value because the fan-out is used again in splitWim, after this
    // function has returned. The callback destroys the failed copier, so the fan-out must not
    // touch it afterwards.
    run.fanOut = std::make_unique<CopyFanOut>(copiers, [this, &run, owners](std::size_t i, const InstallerError& error) {
        dropTarget(run, run.targets[owners[i]], error);
    });
    enter(run, Phase::Copy);
    progress.message(tr("Copying files..."));
    run.fanOut->copyMedium(*run.source, run.sourceFile->fd(), run.plan.copied,
                           [&](const std::string& path) { return run.changes->replacementFor(path); });
    for (const auto& file : run.changes->addedFiles())
        run.fanOut->addFile(file.path, file.content);
    // The name matches isEfiLoader, so a loader taken out of boot.wim is held back just like one
    // from the medium.
    if (!run.efiLoader.empty())
        run.fanOut->copyFile(run.efiLoader, "efi/boot/bootx64.efi");
}

void Installer::convertEsd(RunState& run)
{
    if (!run.convert)
        return;
    const UdfSource::Entry* wim = run.plan.split;
    enter(run, Phase::Convert);
    // hardware_concurrency may return 0 when the number is not known. The value serves only the
    // message.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    progress.message(fill(tr("Converting {file} (a solid archive of {size}) into a WIM that can be split, on {cores} "
                             "cores; this takes minutes..."),
                          {{"file", text::nameOf(wim->path)},
                           {"size", mebibytes(wim->size, Rounding::Up)},
                           {"cores", std::to_string(cores)}}));
    esdexporter::exportToWim(run.wimLoop->path(), run.converted, progress, wim->size, wim->path);
    // From here on the image is read from the converted file, so the device over the medium is no
    // longer needed.
    run.wimLoop.reset();
    run.wim = splittable(run.converted, wim->path);
}

void Installer::splitWim(RunState& run)
{
    const UdfSource::Entry* wim = run.plan.split;
    if (!wim)
        return;
    enter(run, Phase::Split);
    progress.message(fill(tr("Splitting {file}..."), {{"file", text::nameOf(wim->path)}}));
    std::string folder = text::parentOf(wim->path);
    // The converted WIM is read from its temporary file, a WIM straight from the medium.
    int dataFd = run.sourceFile->fd();
    std::uint64_t dataOffset = run.wimOffset;
    // Declared outside the if, because the descriptor must stay open until split has read the last
    // part.
    OwnedFd converted;
    if (run.convert) {
        converted.reset(open(run.converted.c_str(), O_RDONLY | O_CLOEXEC));
        if (!converted.valid())
            fail(ExitCode::Internal,
                 fill(tr("Cannot open {file}: {reason}."), {{"file", run.converted}, {"reason", errnoText(errno)}}));
        dataFd = converted.get();
        dataOffset = 0;
    }
    // Called for each part with its size known beforehand; fillPart then delivers the content,
    // which goes to all the remaining targets without an intermediate file.
    auto writePart = [&](const std::string& partName, std::uint64_t size,
                         const std::function<void(const WimFile::Sink&)>& fillPart) {
        // partLimit can be exceeded by a part whose single resource is larger. The bound set in
        // splittable is the one that counts for the file system.
        if (size > settings.partLimit)
            progress.warning(fill(tr("{part} is {size}, over the {limit} asked for (a resource cannot be split)."),
                                  {{"part", partName},
                                   {"size", mebibytes(size, Rounding::Up)},
                                   {"limit", mebibytes(settings.partLimit, Rounding::Up)}}));
        run.fanOut->writeFile(text::joinPath(folder, partName), size, fillPart);
    };
    // The names are kept for checkSplitParts, which does nothing while the list is empty.
    run.parts = run.wim->split(dataFd, dataOffset, "install.swm", settings.partLimit, writePart, progress);
}

void Installer::addBootLoaderFiles(RunState& run, TargetRun& target)
{
    // Entered even without BIOS boot, because planPhases always counts this step.
    enter(run, target, Phase::BootLoader);
    if (!run.plan.biosBoot)
        return;
    target.progress->message(tr("Installing the BIOS boot loader..."));
    bootloader::addFiles(*target.copier);
}

void Installer::finishFileSystem(RunState&, TargetRun& target)
{
    // The directories and FATs go down only now: until here the file system looked empty.
    target.writer->finish();
    diskio::syncOrFail(target.disk->fd());
    noteCopied(target);
}

// Called after the file system is finished and once more after the held-back names are revealed,
// so the list matches the stick each time. The first target's list also becomes the installer's
// own.
void Installer::noteCopied(TargetRun& target)
{
    target.written = target.copier->copied();
    if (target.index == 0)
        written = target.written;
}

void Installer::installBootLoader(RunState& run, TargetRun& target)
{
    target.disk->checkUnchanged();
    if (run.plan.biosBoot)
        bootloader::install(target.disk->fd(), target.partitionBytes, *target.progress);
}

void Installer::flush(RunState& run, TargetRun& target)
{
    enter(run, target, Phase::Flush);
    target.progress->message(tr("Flushing..."));
    target.progress->pulse();
    // Comes before the stages that read back from the stick, so everything written so far has been
    // handed to the device by then.
    diskio::syncOrFail(target.disk->fd());
}

void Installer::checkSplitParts(RunState& run, TargetRun& target)
{
    if (run.parts.empty())
        return;
    enter(run, target, Phase::SplitCheck);
    // wimlib reads each part from a read-only loop device over its clusters,
    // found through the file system as it is now on the stick.
    std::string folder = text::parentOf(run.plan.split->path);
    Fat32Reader reader(target.disk->fd(), partitioner::partitionStart);
    std::vector<Fat32Reader::Entry> entries = reader.entries();
    // Holds the devices until checkParts is done; without it each would be gone after its turn of
    // the loop, while its path was still in use.
    std::vector<std::unique_ptr<LoopDevice>> loops;
    std::vector<std::string> paths;
    for (const std::string& part : run.parts) {
        // The entries are compared by exact path, so the name must be in the form in which this
        // target's copier stored it.
        std::string stored = target.copier->storedPath(text::joinPath(folder, part));
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const Fat32Reader::Entry& e) { return !e.isDirectory && e.path == stored; });
        if (entry == entries.end())
            fail(ExitCode::VerifyFailed, fill(tr("The split part {file} is missing on the target."), {{"file", stored}}));
        std::vector<Fat32Reader::Extent> extents = reader.extents(*entry);
        // One loop device can show only one continuous range, so a part in two extents could not
        // be read as a whole.
        if (extents.size() != 1)
            fail(ExitCode::VerifyFailed,
                 fill(tr("The split part {file} is not stored in one piece on the target."), {{"file", stored}}));
        loops.push_back(std::make_unique<LoopDevice>(target.disk->fd(), extents[0].position, extents[0].length,
                                                     LoopDevice::Access::ReadOnly, ExitCode::VerifyFailed));
        loops.back()->checkUnchanged();
        paths.push_back(loops.back()->path());
    }
    // The WIM handle is shared by all targets, which is one reason why this stage has to run for
    // one target after another.
    run.wim->checkParts(paths, run.parts);
}

// May run in several threads at once, so it changes only what belongs to its target and merely
// reads the shared phases and options.
void Installer::verify(RunState& run, TargetRun& target)
{
    if (!options.verify)
        return;
    enter(run, target, Phase::Verify);
    target.progress->message(tr("Verifying..."));
    Verifier verifier(target.disk->fd(), partitioner::partitionStart, *target.progress);
    // The list dates from finishFileSystem, so the comparison is made while the loader names are
    // still held back.
    verifier.compare(target.written);
    enter(run, target, Phase::FileSystemCheck);
    verifier.checkFileSystem(target.partitionBytes);
}

void Installer::revealEfiLoaders(RunState& run, TargetRun& target)
{
    enter(run, target, Phase::Finish);
    // Until now UEFI PCs found no loader on the stick: only a finished,
    // verified stick boots.
    target.writer->reveal();
    // The copier is told after the writer has revealed the names, and noteCopied follows both so
    // that it records the final state.
    target.copier->revealed();
    noteCopied(target);
}

// A target that failed to verify was dropped by eachTarget and does not get here, so its boot code
// is not written.
void Installer::writeMbrCode(RunState& run, TargetRun& target)
{
    // The MBR boot code last: only a finished, verified stick boots from the BIOS.
    target.disk->checkUnchanged();
    if (run.plan.biosBoot)
        bootloader::writeMbrCode(target.disk->fd());
}
