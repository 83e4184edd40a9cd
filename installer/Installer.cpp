/*
 * Turns a UDF install medium into a bootable FAT32 stick in two phases. `run` first fills one Job
 * with the opened medium, the plan, prepared files and the target; the preparation steps put real
 * sizes into `plan.onStick`, from which the space check and the progress weights are then worked
 * out. The second phase partitions and formats, sends copied files, split parts and boot loader
 * files through one Copier, and writes the directories and FATs after them. Each stage relies on
 * what earlier ones left in the Job, so their order matters. Failures and cancellation leave as
 * exceptions.
 */
#include "installer/Installer.h"

#include "installer/BootLoader.h"
#include "installer/Cancellation.h"
#include "installer/DiskIo.h"
#include "installer/EsdExporter.h"
#include "installer/Fat32Reader.h"
#include "installer/Fat32Writer.h"
#include "installer/Formatter.h"
#include "installer/InvokingUser.h"
#include "installer/InstallerError.h"
#include "installer/LoopDevice.h"
#include "installer/MediaInfo.h"
#include "installer/Partitioner.h"
#include "installer/Progress.h"
#include "installer/Translation.h"
#include "installer/SetupChanges.h"
#include "installer/SourceFile.h"
#include "installer/TargetDisk.h"
#include "installer/TempDirectory.h"
#include "installer/Verifier.h"
#include "installer/WimSplitter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

// Needs are rounded up and free space down: 1.5 MiB reads as "2 MiB" needed but "1 MiB" free, so a
// message never shows a shortage as two equal numbers.
std::string mebibytes(std::uint64_t bytes, bool roundUp)
{
    return std::to_string(roundUp ? (bytes + mib - 1) / mib : bytes / mib) + " MiB";
}

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through untouched, so
// names that differ in the case of an accented letter stay different here.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A path without a slash gives "", which `neededBytes` uses as the key of the root folder.
std::string parentOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// UTF-16 code units of a UTF-8 name, as long-name entries store it.
std::size_t utf16Length(const std::string& name)
{
    std::size_t units = 0;
    for (unsigned char c : name) {
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once at its lead
        // byte. A lead byte 11110xxx starts a four-byte character beyond U+FFFF and counts twice:
        // "é" (two bytes) gives 1, an emoji of four bytes gives 2.
        if ((c & 0xc0) != 0x80)
            ++units;
        if ((c & 0xf8) == 0xf0)
            ++units; // a surrogate pair
    }
    return units;
}

// Exact multiples and 0 stay as they are; 5000 with a unit of 4096 gives 8192. `unit` must not be
// 0, and `value + unit - 1` must fit in 64 bits.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

void syncOrFail(int fd)
{
    // Only an interrupted call is repeated; any other error ends the run, since data the kernel
    // could not write must not pass as written.
    while (fsync(fd) != 0)
        if (errno != EINTR)
            throw InstallerError(ExitCode::WriteError,
                                 std::string("Cannot flush the target: ") + std::strerror(errno) + ".");
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw InstallerError(ExitCode::Internal, "Cannot read " + path + ": " + std::strerror(errno) + ".");
    return std::uint64_t(info.st_size);
}

} // namespace

Installer::Installer(const Options& opts, Progress& reporter) : Installer(opts, reporter, Settings{}) {}

Installer::Installer(const Options& opts, Progress& reporter, const Settings& chosen)
    : options(opts), progress(reporter), settings(chosen)
{
}

// Adds up two things: file contents rounded to clusters, and the clusters of every folder, found
// by counting 32-byte entries per folder. Folder keys are lower-cased so that paths spelling the
// same folder in different case add to one count.
std::uint64_t Installer::neededBytes(const std::vector<UdfSource::Entry>& entries, std::uint64_t clusterBytes)
{
    std::map<std::string, std::uint64_t> slots; // 32-byte entries per folder
    slots[""] = 1;                               // the volume label
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        std::string parent = lower(parentOf(entry.path));
        // One short entry plus one long-name entry per 13 UTF-16 units, rounded up. "install.wim"
        // has 11 units: 1 + 23 / 13 = 2 entries; a name of 14 units takes 1 + 26 / 13 = 3. Long
        // entries are counted even for names that would fit 8.3, which keeps the estimate on the
        // high side.
        slots[parent] += 1 + (utf16Length(nameOf(entry.path)) + 12) / 13;
        if (entry.isDirectory)
            slots[lower(entry.path)] += 2; // "." and ".."
        else
            total += roundUp(entry.size, clusterBytes);
    }
    // One more entry per folder leaves room for the end mark. With 4096-byte clusters, 128 entries
    // thus become 129 * 32 = 4128 bytes and take two clusters, 8192 bytes. An empty folder still
    // costs one cluster.
    for (const auto& folder : slots)
        total += roundUp((folder.second + 1) * 32, clusterBytes);
    return total;
}

// Takes the reserved area off the partition, then divides the rest by what one cluster costs
// including its FAT entries. The cluster size is the Formatter's default for this partition, so
// the estimate holds only while formatting uses that same default.
std::uint64_t Installer::capacityBytes(std::uint64_t partitionBytes)
{
    std::uint64_t cluster = Formatter::defaultClusterBytes(partitionBytes);
    std::uint64_t reserved = 64 * 512 + cluster; // reserved sectors and data alignment, generously
    if (partitionBytes <= reserved)
        return 0;
    // Each cluster also costs four bytes in each of the two FATs.
    std::uint64_t clusters = (partitionBytes - reserved) / (cluster + 8);
    // FAT32 needs at least 65525 clusters; with fewer, a file system counts as FAT16. The 16 are a
    // margin for the estimate and are also taken off the result, so with 4096-byte clusters the
    // smallest non-zero answer is 65525 * 4096 = 268390400 bytes.
    if (clusters < 65525 + 16)
        return 0;
    return (clusters - 16) * cluster;
}

// Members are destroyed in reverse order, and the order here relies on that: the copier goes
// before the writer it refers to, the writer before the target whose descriptor it was given, and
// the splitter and loop device before the temporary folder and the source file they read from.
// Keep this when adding a member.
struct Installer::Job {
    InvokingUser user;
    std::unique_ptr<SourceFile> sourceFile; ///< opened with the user's rights; all reading goes through it
    std::unique_ptr<UdfSource> source;
    MediaInfo media;
    std::unique_ptr<SetupChanges> changes;
    Plan plan;
    TempDirectory temp;
    std::unique_ptr<LoopDevice> wimLoop;
    std::unique_ptr<WimSplitter> splitter;
    std::uint64_t wimOffset = 0; ///< where the install image lies in the medium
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

void Installer::run()
{
    // Emptied first, so that after a run that failed early `copied()` does not return the list of
    // a previous one.
    written.clear();
    Job job;
    // ---- checks: nothing is written until every one has passed ----
    inspect(job);
    // These three come before `checkTarget` because the loader and the set-up changes alter file
    // sizes in the plan; checked earlier, the target would be measured against estimates.
    prepareSplit(job);
    prepareEfiLoader(job);
    prepareSetupChanges(job);
    checkTarget(job);
    stopIfAsked();
    job.target->acquire([this](const std::string& line) { progress.message(line); });
    setWeights(job);
    // The last stop before the writing stages, after acquiring the target, which may have taken a
    // while.
    stopIfAsked();

    // ---- the target is written from here on ----
    partitionAndFormat(job);
    copyFiles(job);
    convertEsd(job);
    splitWim(job);
    installBootLoader(job);
    flushAndVerify(job);
    // The MBR boot code last: only a finished, verified stick boots from the BIOS.
    job.target->checkUnchanged();
    if (job.plan.biosBoot)
        BootLoader::writeMbrCode(job.target->fd());
    progress.advance(job.total);
    progress.message(tr("Done."));
}

void Installer::inspect(Job& job)
{
    progress.message(tr("Checking the image..."));
    job.user = InvokingUser::fromEnvironment();
    job.sourceFile = std::make_unique<SourceFile>(options.source, job.user);
    job.source = std::make_unique<UdfSource>(job.sourceFile->fd(), options.source);
    job.media = MediaInfo::inspect(*job.source, settings.splitAbove);
    job.changes = std::make_unique<SetupChanges>(options.setup, job.media);
    std::vector<UdfSource::Entry> added;
    // The added files are given to the plan with their sizes, so they go through the same FAT name
    // and space checks as the medium's own. They are written by `copyFiles`.
    for (const auto& file : job.changes->addedFiles())
        added.push_back({file.path, false, file.content.size()});
    job.plan = Inspection::plan(*job.source, {settings.splitAbove, settings.partLimit}, added);
    for (const auto& warning : job.plan.warnings)
        progress.warning(warning);
    if (job.plan.armUefiOnly)
        progress.message(tr("ARM64 medium (efi/boot/bootaa64.efi only): the stick is written for UEFI PCs only."));
    // An empty version means it could not be told. Either way this only warns; the options are
    // still applied.
    std::string version = job.media.windowsVersion();
    if (!job.changes->empty() && version != "11")
        progress.warning(version.empty()
                             ? std::string(tr("The set-up options are made for Windows 11; this medium is of an unknown version."))
                             : fill(tr("The set-up options are made for Windows 11; this medium is Windows {version}."),
                                    {{"version", version}}));
    cancellation::throwIfCancelled();
}

void Installer::prepareSplit(Job& job)
{
    // Without an image to split, the splitter stays null and `parts` empty, and the later split
    // stages return at once.
    const UdfSource::Entry* wim = job.plan.split;
    if (!wim)
        return;
    // A negative offset means the file lies in several pieces. Both the loop device and the later
    // split read it as one range starting at `wimOffset`, so that must be refused here, before the
    // target is touched.
    std::int64_t offset = job.source->contiguousOffset(*wim);
    if (offset < 0)
        throw InstallerError(ExitCode::BadSource,
                             fill(tr("{file} is not stored in one piece on the medium, so it cannot be split."),
                                  {{"file", wim->path}}));
    job.wimOffset = std::uint64_t(offset);
    // The length is rounded up to whole 2048-byte blocks, 5000 bytes becoming 6144: Linux sizes
    // loop devices in 512-byte sectors, and an uneven length would lose its tail.
    job.wimLoop = std::make_unique<LoopDevice>(job.sourceFile->fd(), job.wimOffset, roundUp(wim->size, 2048), true,
                                               int(ExitCode::BadSource));
    // A solid ESD cannot be split as it is: it is converted to a WIM first,
    // in temporary space. A WIM is split straight onto the stick.
    job.convert = job.media.wimRead && job.media.wim.solid();
    if (!job.convert) {
        job.splitter = std::make_unique<WimSplitter>(job.wimLoop->path(), wim->path);
        // This bound is 4 GiB less 64 KiB, not `settings.partLimit`. A part may go over the limit
        // asked for, which `splitWim` only warns about.
        job.splitter->setMaxPartBytes(Inspection::largestWholeWim);
        job.splitter->checkSplittable();
        cancellation::throwIfCancelled();
        return;
    }
    // On this way the splitter is not made yet: the WIM it is to open exists only after
    // `convertEsd`. What can be checked now is the temporary space.
    job.converted = job.temp.path() + "/install.wim";
    std::uint64_t needed = EsdExporter::wimBytesEstimate(wim->size, job.media.wim.totalBytes);
    std::uint64_t free = job.temp.freeBytes();
    if (needed > free)
        throw InstallerError(ExitCode::Internal, "Converting " + wim->path + " needs " + mebibytes(needed, true) +
                                                     " of temporary space in " + TempDirectory::base() +
                                                     ", which has " + mebibytes(free, false) +
                                                     " free; set TMPDIR to a roomier folder.");
    cancellation::throwIfCancelled();
}

namespace {

/// The path wimlib can open for `bootWim`: a read-only loop device over its
/// extent, or a copy in `folder` when it is not stored in one piece.
std::string openableWim(const UdfSource& source, int sourceFd, const UdfSource::Entry& bootWim,
                        const std::string& folder, std::unique_ptr<LoopDevice>& loop)
{
    // `loop` belongs to the caller and must live as long as the returned path is in use; when it
    // is destroyed the device goes with it. It stays null when the image is copied instead.
    std::int64_t offset = source.contiguousOffset(bootWim);
    if (offset >= 0) {
        loop = std::make_unique<LoopDevice>(sourceFd, std::uint64_t(offset), roundUp(bootWim.size, 2048), true,
                                            int(ExitCode::BadSource));
        return loop->path();
    }
    std::string copy = folder + "/boot.wim";
    FILE* out = std::fopen(copy.c_str(), "wb");
    if (!out)
        throw InstallerError(ExitCode::Internal, "Cannot write " + copy + ".");
    std::unique_ptr<FILE, int (*)(FILE*)> closer(out, &std::fclose);
    source.read(bootWim, [&](const void* data, std::size_t length) {
        if (std::fwrite(data, 1, length, out) != length)
            throw InstallerError(ExitCode::Internal, "Cannot write " + copy + ".");
    });
    return copy;
}

} // namespace

void Installer::prepareEfiLoader(Job& job)
{
    if (!job.plan.needsEfiLoader)
        return;
    // Media without efi/boot/bootx64.efi keep the loader in boot.wim.
    if (job.plan.bootWim) {
        try {
            // Declared before `bootImage`, so the image is closed before the loop device under it
            // is released.
            std::unique_ptr<LoopDevice> loop;
            WimSplitter bootImage(openableWim(*job.source, job.sourceFile->fd(), *job.plan.bootWim, job.temp.path(), loop),
                                  job.plan.bootWim->path);
            job.efiLoader = job.temp.path() + "/bootx64.efi";
            bootImage.extractFile(1, "Windows/Boot/EFI/bootmgfw.efi", job.efiLoader);
            std::uint64_t size = fileSize(job.efiLoader);
            // The plan carried an estimate for this file; the extracted file's real size replaces
            // it for the space check and the progress weights.
            for (auto& entry : job.plan.onStick)
                if (!entry.isDirectory && lower(entry.path) == "efi/boot/bootx64.efi")
                    entry.size = size;
        } catch (const InstallerError& error) {
            // A cancelled run must end here. Any other failure only costs the stick its UEFI
            // loader, so it becomes a warning and the run goes on.
            if (error.code() == ExitCode::Cancelled)
                throw;
            // The path was set before the extraction, and a non-empty `efiLoader` makes
            // `copyFiles` copy that file, so it has to be cleared when the extraction fails.
            job.efiLoader.clear();
            progress.warning(std::string("Cannot take the EFI loader out of ") + job.plan.bootWim->path + ": " +
                             error.what());
        }
    }
    if (job.efiLoader.empty())
        progress.warning(tr("The medium has no EFI loader (efi/boot/bootx64.efi); UEFI PCs will not boot the stick."));
    cancellation::throwIfCancelled();
}

void Installer::prepareSetupChanges(Job& job)
{
    if (job.changes->empty())
        return;
    // Kept at function level so that the device behind `local` is still there while `prepare`
    // reads it. Both strings stay empty when the options leave boot.wim alone.
    std::unique_ptr<LoopDevice> loop;
    std::string local, mediumPath;
    if (job.changes->changesBootWim()) {
        // The options were checked against the medium: its boot.wim is there.
        const UdfSource::Entry* bootWim = job.source->find(SetupChanges::bootWimPath);
        mediumPath = bootWim->path;
        local = openableWim(*job.source, job.sourceFile->fd(), *bootWim, job.temp.path(), loop);
    }
    job.changes->prepare(local, mediumPath, job.temp.path(), progress);
    // Files with a replacement are planned at the replacement's size. `copyFiles` asks
    // `replacementFor` again with the same paths, so plan and stick agree.
    for (auto& entry : job.plan.onStick) {
        std::string replacement = entry.isDirectory ? "" : job.changes->replacementFor(entry.path);
        if (!replacement.empty())
            entry.size = fileSize(replacement);
    }
    cancellation::throwIfCancelled();
}

namespace {

/// Bytes the plan takes on a FAT32 file system with `cluster` clusters.
std::uint64_t planBytes(const Plan& plan, std::uint64_t cluster)
{
    std::uint64_t bytes = Installer::neededBytes(plan.onStick, cluster);
    // The parts stand in `onStick` with size 0, which covers only their directory entries; their
    // contents are added here. Each part also gets one cluster for rounding and 4 MiB for its own
    // overhead: two parts with 4096-byte clusters add 8 MiB and 8192 bytes.
    if (plan.split)
        bytes += plan.split->size + plan.splitParts * (cluster + 4 * mib);
    return bytes;
}

bool fits(const Plan& plan, std::uint64_t diskBytes)
{
    std::uint64_t partition = Partitioner::partitionBytes(diskBytes);
    std::uint64_t capacity = Installer::capacityBytes(partition);
    return capacity > 0 && capacity >= planBytes(plan, Formatter::defaultClusterBytes(partition));
}

/// The smallest disk, in whole MiB, that holds the plan.
std::uint64_t smallestDiskMiB(const Plan& plan)
{
    // Doubles until a size fits, then halves the range. For a plan needing 300 MiB, `high` stops
    // at 512; 256 fails (`low` = 257), 384 fits, and so on down to 300. Doubling ends at 4194304
    // MiB (4 TiB), which is also the answer when nothing up to there fits. The halving takes it
    // that disks larger than a fitting one fit too.
    std::uint64_t low = 1, high = 2;
    while (high < (std::uint64_t(1) << 22) && !fits(plan, high * mib))
        high *= 2;
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (fits(plan, middle * mib))
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

} // namespace

void Installer::checkTarget(Job& job)
{
    job.target = std::make_unique<TargetDisk>(options.target, job.user, job.sourceFile->info());
    job.partitionBytes = Partitioner::partitionBytes(job.target->size());
    // The cluster size follows from the partition size, so this check cannot be made before the
    // target is known.
    Inspection::checkClusterChains(job.plan, Formatter::defaultClusterBytes(job.partitionBytes));
    if (fits(job.plan, job.target->size()))
        return;
    throw InstallerError(ExitCode::TargetTooSmall,
                         fill(tr("{target} is too small: the medium needs {needed} MiB, the target holds {size}."),
                              {{"target", options.target},
                               {"needed", std::to_string(smallestDiskMiB(job.plan))},
                               {"size", mebibytes(job.target->size(), false)}}));
}

// Used at points where no stage is half done; the writing stages otherwise look only at the
// cancellation flag.
void Installer::stopIfAsked()
{
    // A closed output is seen here even when nothing was written since it closed.
    progress.checkOutput();
    cancellation::throwIfCancelled();
}

void Installer::setWeights(Job& job)
{
    // Weights: bytes copied, split, verified; the fixed steps a share each.
    std::uint64_t copyBytes = 0;
    // The onStick sizes already include replaced and added files, but hold the split parts at 0,
    // so the split image is added separately below.
    for (const auto& entry : job.plan.onStick)
        copyBytes += entry.size;
    std::uint64_t splitBytes = job.plan.split ? job.plan.split->size : 0; // the parts, written once
    copyBytes += splitBytes;
    std::uint64_t convertBytes = job.convert ? 3 * splitBytes : 0; // decompressed and compressed again: slow
    // A fixed step weighs a hundredth of the bytes, but at least 1 MiB so that it shows on small
    // media. The four steps are partitioning, formatting, boot loader and flushing. For 6000 MiB
    // with verification: step 60, total 6000 + 4 * 60 + 6000 = 12240 MiB. A new fixed step must
    // change the factor 4.
    job.step = std::max<std::uint64_t>(copyBytes / 100, mib);
    job.total = copyBytes + convertBytes + 4 * job.step + (options.verify ? copyBytes : 0);
    progress.setTotal(job.total);
    progress.advance(0);
}

void Installer::partitionAndFormat(Job& job)
{
    TargetDisk& target = *job.target;
    progress.message(fill(tr("Partitioning {device}..."), {{"device", target.path()}}));
    progress.pulse();
    // The last chance to stop with the old partition table intact; the target is then checked once
    // more right before the first write.
    stopIfAsked();
    target.checkUnchanged();
    Partitioner::partition(target.fd(), target.size());
    // A failed reread is only a warning, because the copy and the verification reach the file
    // system through the whole disk's descriptor at `partitionStart`, not through a partition
    // device.
    std::string warning = target.rereadPartitions();
    if (!warning.empty())
        progress.warning(warning);
    progress.advance(job.step);
    cancellation::throwIfCancelled();

    progress.message(tr("Formatting..."));
    progress.pulse();
    Formatter::format(target, job.partitionBytes, Formatter::volumeLabel(job.source->volumeId()),
                      [this] { progress.pulse(); });
    progress.advance(job.step);
    cancellation::throwIfCancelled();
}

void Installer::copyFiles(Job& job)
{
    job.target->checkUnchanged();
    // Writer and copier stay in the Job after this stage: the split parts and the BIOS loader's
    // files are added to the same unfinished file system, which `installBootLoader` completes.
    job.writer = std::make_unique<Fat32Writer>(job.target->fd(), Partitioner::partitionStart);
    job.copier = std::make_unique<Copier>(*job.writer, job.target->fd(), &progress);
    progress.message(tr("Copying files..."));
    std::uint64_t bytes = 0;
    for (const UdfSource::Entry* entry : job.plan.copied)
        bytes += entry->isDirectory ? 0 : entry->size;
    progress.beginCopy(bytes);
    // The plan lists parents first, so a folder is made before anything is put in it. A file with
    // a prepared replacement is taken from there instead of from the medium.
    for (const UdfSource::Entry* entry : job.plan.copied) {
        if (entry->isDirectory)
            job.copier->directory(entry->path);
        else if (std::string replacement = job.changes->replacementFor(entry->path); !replacement.empty())
            job.copier->copyFile(replacement, entry->path);
        else
            job.copier->copy(*job.source, *entry);
    }
    for (const auto& file : job.changes->addedFiles())
        job.copier->addFile(file.path, file.content);
    // Set only when the medium has no such file itself, so this does not write the name twice.
    if (!job.efiLoader.empty())
        job.copier->copyFile(job.efiLoader, "efi/boot/bootx64.efi");
    progress.endCopy();
}

void Installer::convertEsd(Job& job)
{
    if (!job.convert)
        return;
    const UdfSource::Entry* wim = job.plan.split;
    // `hardware_concurrency` may return 0 when the count is unknown.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    progress.message(fill(tr("Converting {file} (a solid archive of {size}) into a WIM that can be split, on {cores} "
                             "cores; this takes minutes..."),
                          {{"file", nameOf(wim->path)}, {"size", mebibytes(wim->size, true)}, {"cores", std::to_string(cores)}}));
    // Must match the factor in `setWeights`, or the conversion fills more or less of the bar than
    // was set aside for it.
    std::uint64_t convertBytes = 3 * wim->size;
    // The exporter reports absolute progress while `advance` takes increments, so `convertDone`
    // remembers what was passed on. With 12000 units, reports of 25% and 50% advance by 3000 each;
    // a repeated or smaller report adds nothing, and a total of 0 counts as none. The product is
    // made in long double because 4 GiB times 12 GiB does not fit in 64 bits.
    EsdExporter::exportToWim(job.wimLoop->path(), job.converted,
                             [&, convertDone = std::uint64_t(0)](std::uint64_t done, std::uint64_t of) mutable {
                                 std::uint64_t scaled =
                                     of ? std::uint64_t((long double)std::min(done, of) * convertBytes / of) : 0;
                                 if (scaled > convertDone) {
                                     progress.advance(scaled - convertDone);
                                     convertDone = scaled;
                                 }
                             });
    // The splitter now reads the converted file, so the device over the ESD can go.
    job.wimLoop.reset();
    job.splitter = std::make_unique<WimSplitter>(job.converted, wim->path);
    job.splitter->setMaxPartBytes(Inspection::largestWholeWim);
    // The check `prepareSplit` makes for a plain WIM before writing; for an ESD it can only come
    // now, when the stick already holds files.
    job.splitter->checkSplittable();
    cancellation::throwIfCancelled();
}

void Installer::splitWim(Job& job)
{
    const UdfSource::Entry* wim = job.plan.split;
    if (!wim)
        return;
    progress.message(fill(tr("Splitting {file}..."), {{"file", nameOf(wim->path)}}));
    std::string folder = parentOf(wim->path);
    // The converted WIM is read from its temporary file, a WIM straight from the medium.
    int dataFd = job.sourceFile->fd();
    std::uint64_t dataOffset = job.wimOffset;
    // Holds -1 when nothing was converted. As the owner it keeps the descriptor open until the
    // split below is over.
    diskio::OwnedFd converted(job.convert ? open(job.converted.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (job.convert) {
        if (converted.get() < 0)
            throw InstallerError(ExitCode::Internal, "Cannot open " + job.converted + ": " + std::strerror(errno) + ".");
        dataFd = converted.get();
        // The temporary file begins with the WIM itself, whereas on the medium it starts at
        // `wimOffset`.
        dataOffset = 0;
    }
    // The splitter hands over each part's name and size with a function that produces its bytes,
    // so the part streams onto the stick without a temporary copy.
    job.parts = job.splitter->split(
        dataFd, dataOffset, "install.swm", settings.partLimit,
        [&](const std::string& partName, std::uint64_t size, const std::function<void(const WimSplitter::Sink&)>& fillPart) {
            if (size > settings.partLimit)
                progress.warning(fill(tr("{part} is {size}, over the {limit} asked for (a resource cannot be split)."),
                                      {{"part", partName},
                                       {"size", mebibytes(size, true)},
                                       {"limit", mebibytes(settings.partLimit, true)}}));
            // In the root folder the name stands alone; a leading slash would make an empty folder
            // name.
            job.copier->writeFile(folder.empty() ? partName : folder + "/" + partName, size, fillPart);
        });
    cancellation::throwIfCancelled();
}

// Reads the file system back from the target, so it may run only after the writer has finished and
// the data is synced.
void Installer::checkSplitParts(Job& job)
{
    if (job.parts.empty())
        return;
    // wimlib reads each part from a read-only loop device over its clusters,
    // found through the file system as it is now on the stick.
    std::string folder = parentOf(job.plan.split->path);
    Fat32Reader reader(job.target->fd(), Partitioner::partitionStart);
    std::vector<Fat32Reader::Entry> entries = reader.entries();
    std::vector<std::unique_ptr<LoopDevice>> loops;
    std::vector<std::string> paths;
    for (const std::string& part : job.parts) {
        // Paths are compared exactly, case included, so the path asked for is first turned into
        // the one the copier stored.
        std::string stored = job.copier->storedPath(folder.empty() ? part : folder + "/" + part);
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const Fat32Reader::Entry& e) { return !e.isDirectory && e.path == stored; });
        if (entry == entries.end())
            throw InstallerError(ExitCode::VerifyFailed,
                                 fill(tr("The split part {file} is missing on the target."), {{"file", stored}}));
        // A loop device shows one continuous range, so a part in several extents could not be
        // opened through it.
        std::vector<Fat32Reader::Extent> extents = reader.extents(*entry);
        if (extents.size() != 1)
            throw InstallerError(ExitCode::VerifyFailed,
                                 fill(tr("The split part {file} is not stored in one piece on the target."),
                                      {{"file", stored}}));
        // The devices are collected so that all of them exist together while `checkParts` opens
        // the whole set.
        loops.push_back(std::make_unique<LoopDevice>(job.target->fd(), extents[0].position, extents[0].length, true,
                                                     int(ExitCode::VerifyFailed)));
        loops.back()->checkUnchanged();
        paths.push_back(loops.back()->path());
    }
    job.splitter->checkParts(paths, job.parts);
    // The splitter is released before the loop device and the converted file, since it was opened
    // on one of them. Removing the file frees the temporary space before the verification starts.
    job.splitter.reset();
    job.wimLoop.reset();
    if (job.convert)
        std::remove(job.converted.c_str());
}

void Installer::installBootLoader(Job& job)
{
    // These files must be added before `finish`, which writes the directories that list them.
    if (job.plan.biosBoot) {
        progress.message(tr("Installing the BIOS boot loader..."));
        BootLoader::addFiles(*job.copier);
    }
    // The directories and FATs go down only now: until here the file system looked empty.
    job.writer->finish();
    syncOrFail(job.target->fd());
    // Taken after all files have gone through the copier, so the list for the verifier includes
    // the split parts and the boot loader's files.
    written = job.copier->copied();
    job.target->checkUnchanged();
    if (job.plan.biosBoot)
        BootLoader::install(job.target->fd(), job.partitionBytes, [this] { progress.pulse(); });
    progress.advance(job.step);
    cancellation::throwIfCancelled();
}

void Installer::flushAndVerify(Job& job)
{
    progress.message(tr("Flushing..."));
    progress.pulse();
    // A second flush is needed because the boot loader installation wrote after the first one.
    syncOrFail(job.target->fd());
    // The split set is checked even when verification is switched off.
    checkSplitParts(job);
    progress.advance(job.step);
    if (!options.verify)
        return;
    progress.message(tr("Verifying..."));
    Verifier verifier(job.target->fd(), Partitioner::partitionStart, &progress);
    verifier.compare(written);
    // Comes after comparing the contents; an exception from either keeps `run` from reaching the
    // MBR code.
    verifier.checkFileSystem(job.partitionBytes, [this] { progress.pulse(); });
    cancellation::throwIfCancelled();
}
