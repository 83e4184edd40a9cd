#include "installer/Installer.h"

#include "installer/BootLoader.h"
#include "installer/Cancellation.h"
#include "installer/Fat32Writer.h"
#include "installer/Formatter.h"
#include "installer/InvokingUser.h"
#include "installer/InstallerError.h"
#include "installer/LoopDevice.h"
#include "installer/Partitioner.h"
#include "installer/Progress.h"
#include "installer/SourceFile.h"
#include "installer/TargetDisk.h"
#include "installer/TempDirectory.h"
#include "installer/Verifier.h"
#include "installer/WimSplitter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t fatFileLimit = 0xffffffffull;

std::string mebibytes(std::uint64_t bytes, bool roundUp)
{
    return std::to_string(roundUp ? (bytes + mib - 1) / mib : bytes / mib) + " MiB";
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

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
        if ((c & 0xc0) != 0x80)
            ++units;
        if ((c & 0xf8) == 0xf0)
            ++units; // a surrogate pair
    }
    return units;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

void syncOrFail(int fd)
{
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

std::uint64_t Installer::neededBytes(const std::vector<UdfSource::Entry>& entries, std::uint64_t clusterBytes)
{
    std::map<std::string, std::uint64_t> slots; // 32-byte entries per folder
    slots[""] = 1;                               // the volume label
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        std::string parent = lower(parentOf(entry.path));
        slots[parent] += 1 + (utf16Length(nameOf(entry.path)) + 12) / 13;
        if (entry.isDirectory)
            slots[lower(entry.path)] += 2; // "." and ".."
        else
            total += roundUp(entry.size, clusterBytes);
    }
    for (const auto& folder : slots)
        total += roundUp((folder.second + 1) * 32, clusterBytes);
    return total;
}

std::uint64_t Installer::capacityBytes(std::uint64_t partitionBytes)
{
    std::uint64_t cluster = Formatter::defaultClusterBytes(partitionBytes);
    std::uint64_t reserved = 64 * 512 + cluster; // reserved sectors and data alignment, generously
    if (partitionBytes <= reserved)
        return 0;
    // Each cluster also costs four bytes in each of the two FATs.
    std::uint64_t clusters = (partitionBytes - reserved) / (cluster + 8);
    if (clusters < 65525 + 16)
        return 0;
    return (clusters - 16) * cluster;
}

void Installer::run()
{
    written.clear();
    auto pulse = [this] { progress.pulse(); };

    // ---- checks: nothing is written before the target is acquired ----
    progress.message("Checking the image...");
    InvokingUser user = InvokingUser::fromEnvironment();
    SourceFile sourceFile(options.source, user);
    UdfSource source(sourceFile.fd(), options.source);
    const std::vector<UdfSource::Entry>& entries = source.entries();
    const UdfSource::Entry* wim = source.find("sources/install.wim");
    if (!wim)
        wim = source.find("sources/install.esd");
    if (!wim && !source.find("sources/install.swm"))
        throw InstallerError(ExitCode::BadSource, options.source +
                                                      " does not look like Windows installation media: it has no "
                                                      "sources/install.wim, install.esd or install.swm.");
    bool hasBootmgr = source.find("bootmgr") != nullptr;
    bool hasEfi = source.find("efi/boot/bootx64.efi") != nullptr;
    for (const auto& entry : entries)
        if (!entry.isDirectory && entry.size > fatFileLimit && &entry != wim)
            throw InstallerError(ExitCode::BadSource,
                                 entry.path + " is " + mebibytes(entry.size, true) +
                                     "; FAT32 holds files of at most 4 GiB - 1 byte, and only install.wim or "
                                     "install.esd can be split.");
    bool split = wim && wim->size > settings.splitAbove;

    TempDirectory temp;
    std::unique_ptr<LoopDevice> wimLoop;
    std::unique_ptr<WimSplitter> splitter;
    if (split) {
        std::int64_t offset = source.contiguousOffset(*wim);
        if (offset < 0)
            throw InstallerError(ExitCode::BadSource,
                                 wim->path + " is not stored in one piece on the medium, so it cannot be split.");
        wimLoop = std::make_unique<LoopDevice>(sourceFile.fd(), std::uint64_t(offset), roundUp(wim->size, 2048), true,
                                               int(ExitCode::BadSource));
        splitter = std::make_unique<WimSplitter>(wimLoop->path());
        std::uint64_t part = splitter->largestPartBytes(settings.partLimit);
        std::uint64_t free = temp.freeBytes();
        if (part > free)
            throw InstallerError(ExitCode::Internal,
                                 "Splitting " + wim->path + " needs " + mebibytes(part, true) +
                                     " of temporary space in " + TempDirectory::base() + ", which has " +
                                     mebibytes(free, false) + " free; set TMPDIR to a roomier folder.");
    }

    // Media without efi/boot/bootx64.efi keep the loader in boot.wim.
    std::string efiLocal;
    if (!hasEfi) {
        const UdfSource::Entry* bootWim = source.find("sources/boot.wim");
        if (bootWim) {
            try {
                std::int64_t offset = source.contiguousOffset(*bootWim);
                std::unique_ptr<LoopDevice> loop;
                std::string wimPath;
                if (offset >= 0) {
                    loop = std::make_unique<LoopDevice>(sourceFile.fd(), std::uint64_t(offset),
                                                        roundUp(bootWim->size, 2048), true, int(ExitCode::BadSource));
                    wimPath = loop->path();
                } else {
                    wimPath = temp.path() + "/boot.wim";
                    FILE* out = std::fopen(wimPath.c_str(), "wb");
                    if (!out)
                        throw InstallerError(ExitCode::Internal, "Cannot write " + wimPath + ".");
                    std::unique_ptr<FILE, int (*)(FILE*)> closer(out, &std::fclose);
                    source.read(*bootWim, [&](const void* data, std::size_t length) {
                        if (std::fwrite(data, 1, length, out) != length)
                            throw InstallerError(ExitCode::Internal, "Cannot write " + wimPath + ".");
                    });
                }
                WimSplitter bootImage(wimPath);
                bootImage.extractFile(1, "Windows/Boot/EFI/bootmgfw.efi", temp.path() + "/bootx64.efi");
                efiLocal = temp.path() + "/bootx64.efi";
                fileSize(efiLocal);
            } catch (const InstallerError& error) {
                if (error.code() == ExitCode::Cancelled)
                    throw;
                efiLocal.clear();
                progress.warning(std::string("Cannot take the EFI loader out of sources/boot.wim: ") + error.what());
            }
        }
        if (efiLocal.empty())
            progress.warning("The medium has no EFI loader (efi/boot/bootx64.efi); UEFI PCs will not boot the stick.");
    }
    if (!hasBootmgr)
        progress.warning("The medium has no bootmgr; BIOS PCs will not boot the stick.");
    cancellation::throwIfCancelled();

    TargetDisk target(options.target, user, sourceFile.info());
    std::uint64_t partitionBytes = Partitioner::partitionBytes(target.size());
    std::uint64_t cluster = Formatter::defaultClusterBytes(partitionBytes);
    std::vector<UdfSource::Entry> planned;
    for (const auto& entry : entries)
        if (!(split && &entry == wim))
            planned.push_back(entry);
    std::uint64_t extraBytes = 0;
    if (!efiLocal.empty())
        planned.push_back({"efi/boot/bootx64.efi", false, fileSize(efiLocal)});
    if (hasBootmgr) {
        planned.push_back({"syslinux.cfg", false, BootLoader::configText().size()});
        for (const char* module : {"chain.c32", "libcom32.c32", "libutil.c32", "ldlinux.c32"})
            planned.push_back({module, false, 256 * 1024});
        planned.push_back({"ldlinux.sys", false, 64 * 1024});
    }
    if (split) {
        // Each part repeats the WIM header, XML data and lookup table.
        std::uint64_t parts = wim->size / settings.partLimit + 2;
        for (std::uint64_t i = 0; i < parts; ++i)
            planned.push_back({"sources/install" + std::to_string(i + 1) + ".swm", false, 0});
        extraBytes = wim->size + parts * (cluster + 4 * mib);
    }
    std::uint64_t needed = neededBytes(planned, cluster) + extraBytes;
    std::uint64_t capacity = capacityBytes(partitionBytes);
    if (capacity < needed) {
        std::uint64_t overhead = capacity ? target.size() - capacity : 34 * mib;
        throw InstallerError(ExitCode::TargetTooSmall, options.target + " is too small: the medium needs " +
                                                           mebibytes(needed + overhead, true) + ", the target holds " +
                                                           mebibytes(target.size(), false) + ".");
    }
    cancellation::throwIfCancelled();
    target.acquire([this](const std::string& line) { progress.message(line); });
    int fd = target.fd();

    // Weights: bytes copied, split, verified; the fixed steps a share each.
    std::uint64_t copyBytes = 0;
    for (const auto& entry : planned)
        copyBytes += entry.size;
    std::uint64_t splitBytes = split ? wim->size : 0; // read and written to temporary space
    copyBytes += splitBytes;                          // the parts, copied in
    std::uint64_t step = std::max<std::uint64_t>(copyBytes / 100, mib);
    std::uint64_t total = copyBytes + splitBytes + 4 * step + (options.verify ? copyBytes : 0);
    progress.setTotal(total);
    progress.advance(0);

    // ---- the target is written from here on ----
    progress.message("Partitioning " + target.path() + "...");
    progress.pulse();
    target.checkUnchanged();
    Partitioner::partition(fd, target.size());
    std::string warning = target.rereadPartitions();
    if (!warning.empty())
        progress.warning(warning);
    progress.advance(step);
    cancellation::throwIfCancelled();

    progress.message("Formatting...");
    progress.pulse();
    Formatter::format(target, partitionBytes, Formatter::volumeLabel(source.volumeId()), pulse);
    progress.advance(step);
    cancellation::throwIfCancelled();

    target.checkUnchanged();
    Fat32Writer writer(fd, Partitioner::partitionStart);
    Copier copier(writer, fd, &progress);
    progress.message("Copying files...");
    for (const auto& entry : entries) {
        if (entry.isDirectory)
            copier.directory(entry.path);
        else if (!(split && &entry == wim))
            copier.copy(source, entry);
    }
    if (!efiLocal.empty())
        copier.copyFile(efiLocal, "efi/boot/bootx64.efi");

    if (split) {
        progress.message("Splitting " + nameOf(wim->path) + "...");
        std::string folder = parentOf(wim->path);
        splitter->split(
            temp.path(), "install.swm", settings.partLimit,
            [&, splitDone = std::uint64_t(0)](std::uint64_t done, std::uint64_t of) mutable {
                std::uint64_t scaled = of ? std::uint64_t((long double)std::min(done, of) * splitBytes / of) : 0;
                if (scaled > splitDone) {
                    progress.advance(scaled - splitDone);
                    splitDone = scaled;
                }
                cancellation::throwIfCancelled();
            },
            [&](const std::string& partName, const std::string& tempPath) {
                std::uint64_t size = fileSize(tempPath);
                if (size > fatFileLimit)
                    throw InstallerError(ExitCode::BadSource,
                                         partName + " would be " + mebibytes(size, true) +
                                             ": " + wim->path + " holds a resource too large for FAT32.");
                if (size > settings.partLimit)
                    progress.warning(partName + " is " + mebibytes(size, true) + ", over the " +
                                     mebibytes(settings.partLimit, true) + " asked for (a resource cannot be split).");
                copier.copyFile(tempPath, folder.empty() ? partName : folder + "/" + partName);
            });
        splitter.reset();
        wimLoop.reset();
    }
    cancellation::throwIfCancelled();

    if (hasBootmgr) {
        progress.message("Installing the BIOS boot loader...");
        BootLoader::addFiles(copier);
    }
    // The directories and FATs go down only now: until here the file system looked empty.
    writer.finish();
    syncOrFail(fd);
    written = copier.copied();
    target.checkUnchanged();
    if (hasBootmgr)
        BootLoader::install(fd, partitionBytes, pulse);
    progress.advance(step);
    cancellation::throwIfCancelled();

    progress.message("Flushing...");
    progress.pulse();
    syncOrFail(fd);
    progress.advance(step);

    if (options.verify) {
        progress.message("Verifying...");
        Verifier verifier(fd, Partitioner::partitionStart, &progress);
        verifier.compare(written);
        verifier.checkFileSystem(partitionBytes, pulse);
    }
    target.checkUnchanged();
    if (hasBootmgr)
        BootLoader::writeMbrCode(fd);
    progress.advance(total);
    progress.message("Done.");
}
