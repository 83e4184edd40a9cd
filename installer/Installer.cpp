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
#include "installer/stages/Formatter.h"
#include "installer/stages/Partitioner.h"
#include "installer/stages/Verifier.h"
#include "installer/wim/EsdExporter.h"
#include "installer/wim/WimFile.h"

#include <algorithm>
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

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

std::uint64_t fileSize(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        failWithErrno(ExitCode::Internal, "Cannot read " + path);
    return std::uint64_t(info.st_size);
}

} // namespace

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
    std::unique_ptr<TargetDisk> target;
    std::uint64_t partitionBytes = 0;
    std::uint64_t step = 0;  ///< the weight of each fixed step
    std::uint64_t total = 0; ///< the whole job's weight
    std::unique_ptr<Fat32Writer> writer;
    std::unique_ptr<Copier> copier;
};

Installer::Installer(const Options& opts, ProgressPrinter& reporter) : Installer(opts, reporter, Settings{}) {}

Installer::Installer(const Options& opts, ProgressPrinter& reporter, const Settings& chosen)
    : options(opts), progress(reporter), settings(chosen)
{
}

void Installer::run()
{
    written.clear();
    RunState run;
    // ---- checks: nothing is written until every one has passed ----
    for (Stage stage : {&Installer::inspect, &Installer::prepareSplit, &Installer::prepareEfiLoader,
                        &Installer::prepareSetupChanges, &Installer::checkTarget, &Installer::acquireTarget,
                        &Installer::setWeights})
        step(stage, run);

    // ---- the target is written from here on ----
    for (Stage stage : {&Installer::partition, &Installer::format, &Installer::copyFiles, &Installer::convertEsd,
                        &Installer::splitWim, &Installer::addBootLoaderFiles, &Installer::finishFileSystem,
                        &Installer::installBootLoader, &Installer::flush, &Installer::checkSplitParts,
                        &Installer::verify, &Installer::writeMbrCode})
        step(stage, run);
    progress.message(tr("Done."));
}

void Installer::step(Stage stage, RunState& run)
{
    (this->*stage)(run);
    // A closed output is seen here even when nothing was written since it closed.
    progress.stopIfAsked();
}

void Installer::inspect(RunState& run)
{
    progress.message(tr("Checking the image..."));
    run.user = InvokingUser::fromEnvironment();
    run.sourceFile = std::make_unique<SourceFile>(options.source, run.user);
    run.source = std::make_unique<UdfSource>(run.sourceFile->fd(), options.source);
    run.media = MediumFacts::inspect(*run.source, settings.splitAbove);
    SetupOptions setup = options.setup;
    if (!options.passwordFile.empty())
        setup.password = passwordfile::read(options.passwordFile, run.user);
    run.changes = std::make_unique<SetupChanges>(setup, run.media);
    std::vector<TreeEntry> added;
    for (const auto& file : run.changes->addedFiles())
        added.push_back({file.path, false, file.content.size()});
    run.plan = Plan::make(*run.source, {settings.splitAbove, settings.partLimit}, added);
    for (const auto& warning : run.plan.warnings)
        progress.warning(warning);
    if (run.plan.armUefiOnly)
        progress.message(tr("ARM64 medium (efi/boot/bootaa64.efi only): the stick is written for UEFI PCs only."));
    std::string version = run.media.windowsVersion();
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
    return std::make_unique<LoopDevice>(sourceFd, offset, roundUp(entry.size, 2048), LoopDevice::Access::ReadOnly,
                                        ExitCode::BadSource);
}

/// A WIM handle for the install image being split, refused now if it cannot be.
std::unique_ptr<WimFile> splittable(const std::string& path, const std::string& name)
{
    auto wim = std::make_unique<WimFile>(path, name);
    wim->setMaxPartBytes(fat32::largestWholeFile);
    wim->checkSplittable();
    return wim;
}

} // namespace

void Installer::prepareSplit(RunState& run)
{
    const UdfSource::Entry* wim = run.plan.split;
    if (!wim)
        return;
    std::int64_t offset = run.source->contiguousOffset(*wim);
    if (offset < 0)
        fail(ExitCode::BadSource, fill(tr("{file} is not stored in one piece on the medium, so it cannot be split."),
                                       {{"file", wim->path}}));
    run.wimOffset = std::uint64_t(offset);
    run.wimLoop = loopOver(run.sourceFile->fd(), run.wimOffset, *wim);
    // A solid ESD cannot be split as it is: it is converted to a WIM first,
    // in temporary space. A WIM is split straight onto the stick.
    run.convert = run.media.wimRead && run.media.wim.solid();
    if (!run.convert) {
        run.wim = splittable(run.wimLoop->path(), wim->path);
        return;
    }
    run.converted = run.temp.path() + "/install.wim";
    std::uint64_t needed = esdexporter::wimBytesEstimate(wim->size, run.media.wim.totalBytes);
    std::uint64_t free = run.temp.freeBytes();
    if (needed > free)
        fail(ExitCode::Internal, "Converting " + wim->path + " needs " + mebibytes(needed, Rounding::Up) +
                                     " of temporary space in " + TempDirectory::base() + ", which has " +
                                     mebibytes(free, Rounding::Down) + " free; set TMPDIR to a roomier folder.");
}

namespace {

/// The path wimlib can open for `bootWim`: a read-only loop device over its
/// extent, or a copy in `folder` when it is not stored in one piece.
std::string openableWim(const UdfSource& source, int sourceFd, const UdfSource::Entry& bootWim,
                        const std::string& folder, std::unique_ptr<LoopDevice>& loop)
{
    std::int64_t offset = source.contiguousOffset(bootWim);
    if (offset >= 0) {
        loop = loopOver(sourceFd, std::uint64_t(offset), bootWim);
        return loop->path();
    }
    std::string copy = folder + "/boot.wim";
    FILE* out = std::fopen(copy.c_str(), "wb");
    if (!out)
        fail(ExitCode::Internal, "Cannot write " + copy + ".");
    std::unique_ptr<FILE, int (*)(FILE*)> closer(out, &std::fclose);
    source.read(bootWim, [&](const void* data, std::size_t length) {
        if (std::fwrite(data, 1, length, out) != length)
            fail(ExitCode::Internal, "Cannot write " + copy + ".");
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
            std::unique_ptr<LoopDevice> loop;
            WimFile bootImage(openableWim(*run.source, run.sourceFile->fd(), *run.plan.bootWim, run.temp.path(), loop),
                              run.plan.bootWim->path);
            run.efiLoader = run.temp.path() + "/bootx64.efi";
            bootImage.extractFile(1, "Windows/Boot/EFI/bootmgfw.efi", run.efiLoader);
            std::uint64_t size = fileSize(run.efiLoader);
            for (auto& entry : run.plan.onStick)
                if (!entry.isDirectory && text::lower(entry.path) == "efi/boot/bootx64.efi")
                    entry.size = size;
        } catch (const InstallerError& error) {
            if (error.code() == ExitCode::Cancelled)
                throw;
            run.efiLoader.clear();
            progress.warning(std::string("Cannot take the EFI loader out of ") + run.plan.bootWim->path + ": " +
                             error.what());
        }
    }
    if (run.efiLoader.empty())
        progress.warning(tr("The medium has no EFI loader (efi/boot/bootx64.efi); UEFI PCs will not boot the stick."));
}

void Installer::prepareSetupChanges(RunState& run)
{
    if (run.changes->empty())
        return;
    std::unique_ptr<LoopDevice> loop;
    std::string local, mediumPath;
    if (run.changes->changesBootWim()) {
        // The options were checked against the medium: its boot.wim is there.
        const UdfSource::Entry* bootWim = run.source->find(SetupChanges::bootWimPath);
        mediumPath = bootWim->path;
        local = openableWim(*run.source, run.sourceFile->fd(), *bootWim, run.temp.path(), loop);
    }
    run.changes->prepare(local, mediumPath, run.temp.path(), progress);
    for (auto& entry : run.plan.onStick) {
        std::string replacement = entry.isDirectory ? "" : run.changes->replacementFor(entry.path);
        if (!replacement.empty())
            entry.size = fileSize(replacement);
    }
}

void Installer::checkTarget(RunState& run)
{
    run.target = std::make_unique<TargetDisk>(options.target, run.user, run.sourceFile->info());
    run.partitionBytes = partitioner::partitionBytes(run.target->size());
    run.plan.checkClusterChains(fat32space::defaultClusterBytes(run.partitionBytes));
    if (run.plan.fitsOn(run.target->size()))
        return;
    fail(ExitCode::TargetTooSmall,
         fill(tr("{target} is too small: the medium needs {needed} MiB, the target holds {size}."),
              {{"target", options.target},
               {"needed", std::to_string(run.plan.smallestDiskMiB())},
               {"size", mebibytes(run.target->size(), Rounding::Down)}}));
}

void Installer::acquireTarget(RunState& run) { run.target->acquire(progress); }

void Installer::setWeights(RunState& run)
{
    // Weights: bytes copied, split, verified; the fixed steps a share each.
    std::uint64_t copyBytes = 0;
    for (const auto& entry : run.plan.onStick)
        copyBytes += entry.size;
    std::uint64_t splitBytes = run.plan.split ? run.plan.split->size : 0; // the parts, written once
    copyBytes += splitBytes;
    std::uint64_t convertBytes = run.convert ? 3 * splitBytes : 0; // decompressed and compressed again: slow
    run.step = std::max<std::uint64_t>(copyBytes / 100, mib);
    run.total = copyBytes + convertBytes + 4 * run.step + (options.verify ? copyBytes : 0);
    progress.setTotal(run.total);
    progress.advance(0);
}

void Installer::partition(RunState& run)
{
    TargetDisk& target = *run.target;
    progress.message(fill(tr("Partitioning {device}..."), {{"device", target.path()}}));
    progress.pulse();
    // The window may have gone while this line waited to be read: the last
    // moment to stop with nothing written.
    progress.stopIfAsked();
    target.checkUnchanged();
    partitioner::partition(target.fd(), target.size());
    std::string warning = target.rereadPartitions();
    if (!warning.empty())
        progress.warning(warning);
    progress.advance(run.step);
}

void Installer::format(RunState& run)
{
    progress.message(tr("Formatting..."));
    progress.pulse();
    formatter::format(*run.target, run.partitionBytes, formatter::volumeLabel(run.source->volumeId()), progress);
    progress.advance(run.step);
}

void Installer::copyFiles(RunState& run)
{
    run.target->checkUnchanged();
    run.writer = std::make_unique<Fat32Writer>(run.target->fd(), partitioner::partitionStart);
    run.copier = std::make_unique<Copier>(*run.writer, run.target->fd(), progress);
    progress.message(tr("Copying files..."));
    std::uint64_t bytes = 0;
    for (const UdfSource::Entry* entry : run.plan.copied)
        bytes += entry->isDirectory ? 0 : entry->size;
    progress.beginCopy(bytes);
    for (const UdfSource::Entry* entry : run.plan.copied) {
        if (entry->isDirectory)
            run.copier->directory(entry->path);
        else if (std::string replacement = run.changes->replacementFor(entry->path); !replacement.empty())
            run.copier->copyFile(replacement, entry->path);
        else
            run.copier->copy(*run.source, *entry);
    }
    for (const auto& file : run.changes->addedFiles())
        run.copier->addFile(file.path, file.content);
    if (!run.efiLoader.empty())
        run.copier->copyFile(run.efiLoader, "efi/boot/bootx64.efi");
    progress.endCopy();
}

void Installer::convertEsd(RunState& run)
{
    if (!run.convert)
        return;
    const UdfSource::Entry* wim = run.plan.split;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    progress.message(fill(tr("Converting {file} (a solid archive of {size}) into a WIM that can be split, on {cores} "
                             "cores; this takes minutes..."),
                          {{"file", text::nameOf(wim->path)},
                           {"size", mebibytes(wim->size, Rounding::Up)},
                           {"cores", std::to_string(cores)}}));
    esdexporter::exportToWim(run.wimLoop->path(), run.converted, progress, 3 * wim->size);
    run.wimLoop.reset();
    run.wim = splittable(run.converted, wim->path);
}

void Installer::splitWim(RunState& run)
{
    const UdfSource::Entry* wim = run.plan.split;
    if (!wim)
        return;
    progress.message(fill(tr("Splitting {file}..."), {{"file", text::nameOf(wim->path)}}));
    std::string folder = text::parentOf(wim->path);
    // The converted WIM is read from its temporary file, a WIM straight from the medium.
    int dataFd = run.sourceFile->fd();
    std::uint64_t dataOffset = run.wimOffset;
    OwnedFd converted;
    if (run.convert) {
        converted.reset(open(run.converted.c_str(), O_RDONLY | O_CLOEXEC));
        if (!converted.valid())
            failWithErrno(ExitCode::Internal, "Cannot open " + run.converted);
        dataFd = converted.get();
        dataOffset = 0;
    }
    auto writePart = [&](const std::string& partName, std::uint64_t size,
                         const std::function<void(const WimFile::Sink&)>& fillPart) {
        if (size > settings.partLimit)
            progress.warning(fill(tr("{part} is {size}, over the {limit} asked for (a resource cannot be split)."),
                                  {{"part", partName},
                                   {"size", mebibytes(size, Rounding::Up)},
                                   {"limit", mebibytes(settings.partLimit, Rounding::Up)}}));
        run.copier->writeFile(text::joinPath(folder, partName), size, fillPart);
    };
    run.parts = run.wim->split(dataFd, dataOffset, "install.swm", settings.partLimit, writePart, progress);
}

void Installer::addBootLoaderFiles(RunState& run)
{
    if (!run.plan.biosBoot)
        return;
    progress.message(tr("Installing the BIOS boot loader..."));
    bootloader::addFiles(*run.copier);
}

void Installer::finishFileSystem(RunState& run)
{
    // The directories and FATs go down only now: until here the file system looked empty.
    run.writer->finish();
    diskio::syncOrFail(run.target->fd());
    written = run.copier->copied();
}

void Installer::installBootLoader(RunState& run)
{
    run.target->checkUnchanged();
    if (run.plan.biosBoot)
        bootloader::install(run.target->fd(), run.partitionBytes, progress);
    progress.advance(run.step);
}

void Installer::flush(RunState& run)
{
    progress.message(tr("Flushing..."));
    progress.pulse();
    diskio::syncOrFail(run.target->fd());
    progress.advance(run.step);
}

void Installer::checkSplitParts(RunState& run)
{
    if (run.parts.empty())
        return;
    // wimlib reads each part from a read-only loop device over its clusters,
    // found through the file system as it is now on the stick.
    std::string folder = text::parentOf(run.plan.split->path);
    Fat32Reader reader(run.target->fd(), partitioner::partitionStart);
    std::vector<Fat32Reader::Entry> entries = reader.entries();
    std::vector<std::unique_ptr<LoopDevice>> loops;
    std::vector<std::string> paths;
    for (const std::string& part : run.parts) {
        std::string stored = run.copier->storedPath(text::joinPath(folder, part));
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const Fat32Reader::Entry& e) { return !e.isDirectory && e.path == stored; });
        if (entry == entries.end())
            fail(ExitCode::VerifyFailed, fill(tr("The split part {file} is missing on the target."), {{"file", stored}}));
        std::vector<Fat32Reader::Extent> extents = reader.extents(*entry);
        if (extents.size() != 1)
            fail(ExitCode::VerifyFailed,
                 fill(tr("The split part {file} is not stored in one piece on the target."), {{"file", stored}}));
        loops.push_back(std::make_unique<LoopDevice>(run.target->fd(), extents[0].position, extents[0].length,
                                                     LoopDevice::Access::ReadOnly, ExitCode::VerifyFailed));
        loops.back()->checkUnchanged();
        paths.push_back(loops.back()->path());
    }
    run.wim->checkParts(paths, run.parts);
    run.wim.reset();
    run.wimLoop.reset();
    if (run.convert)
        std::remove(run.converted.c_str());
}

void Installer::verify(RunState& run)
{
    if (!options.verify)
        return;
    progress.message(tr("Verifying..."));
    Verifier verifier(run.target->fd(), partitioner::partitionStart, progress);
    verifier.compare(written);
    verifier.checkFileSystem(run.partitionBytes);
}

void Installer::writeMbrCode(RunState& run)
{
    // The MBR boot code last: only a finished, verified stick boots from the BIOS.
    run.target->checkUnchanged();
    if (run.plan.biosBoot)
        bootloader::writeMbrCode(run.target->fd());
    progress.advance(run.total);
}
