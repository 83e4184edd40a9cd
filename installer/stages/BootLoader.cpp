/*
 * Makes a partitioned FAT32 stick start Windows' bootmgr from a BIOS. The work is split by when
 * the stick can take it: addFiles() hands the config and the modules to the copier while the file
 * system is still being filled, install() lets syslinux change the finished partition and then
 * inspects the outcome, and writeMbrCode() puts the first-stage code at the start of the disk. The
 * steps share the module list and the target descriptor, and each ends in fail() when something is
 * wrong.
 */
#include "installer/stages/BootLoader.h"

#include "installer/base/Command.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"
#include "installer/blockdev/LoopDevice.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/stages/Copier.h"
#include "installer/stages/Partitioner.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <sstream>

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(ExitCode::Internal,
             fill(tr("Cannot read {file}; install syslinux and syslinux-common."), {{"file", path}}));
    std::stringstream data;
    // An empty file leaves an empty string here, which writeMbrCode() turns away by its length.
    data << in.rdbuf();
    return data.str();
}

void readAt(int fd, void* data, std::size_t length, std::uint64_t offset, ExitCode failure)
{
    if (!diskio::readFully(fd, data, length, offset)) {
        // errno is saved first because building the message may change it; 0 stands for a read
        // that ended early without a system error.
        const int error = errno;
        if (error == 0)
            fail(failure, tr("Cannot read the target: it ends early."));
        fail(failure, fill(tr("Cannot read the target: {reason}."), {{"reason", errnoText(error)}}));
    }
}

// chain.c32 needs the other two as libraries to load. files() and addFiles() both walk this list,
// so a module added here is both counted and copied.
const char* const modules[] = {"chain.c32", "libcom32.c32", "libutil.c32"};

} // namespace

namespace bootloader {

std::string modulesDir() { return "/usr/lib/syslinux/modules/bios"; }

std::string mbrCodePath() { return "/usr/lib/syslinux/mbr/mbr.bin"; }

std::vector<std::pair<std::string, std::uint64_t>> files()
{
    // The config's size is exact, the others are upper limits: four modules of 256 KiB and 64 KiB
    // for ldlinux.sys make 1088 KiB plus the config.
    std::vector<std::pair<std::string, std::uint64_t>> list{{"syslinux.cfg", configText().size()}};
    for (const char* module : modules)
        list.emplace_back(module, 256 * 1024);
    list.emplace_back("ldlinux.c32", 256 * 1024);
    list.emplace_back("ldlinux.sys", 64 * 1024);
    return list;
}

std::string configText()
{
    // DEFAULT must match the LABEL. chain.c32 is named without a folder, so it has to lie in the
    // root, where addFiles() puts it.
    return "DEFAULT windows\n"
           "PROMPT 0\n"
           "TIMEOUT 0\n"
           "LABEL windows\n"
           "  COM32 chain.c32\n"
           "  APPEND fs ntldr=/bootmgr\n";
}

void addFiles(Copier& copier)
{
    // Looks at every module before the first one is added, so a missing package is reported with
    // nothing half copied.
    for (const char* module : modules) {
        std::string path = modulesDir() + "/" + module;
        if (access(path.c_str(), R_OK) != 0)
            fail(ExitCode::Internal, fill(tr("{file} is missing; install syslinux-common."), {{"file", path}}));
    }
    copier.addFile("syslinux.cfg", configText());
    for (const char* module : modules)
        copier.copyFile(modulesDir() + "/" + module, module);
}

void install(int fd, std::uint64_t partitionBytes, Progress& progress)
{
    // syslinux works on a loop device over the partition, made from our descriptor.
    LoopDevice loop(fd, partitioner::partitionStart, partitionBytes, LoopDevice::Access::ReadWrite,
                    ExitCode::WriteError);
    loop.checkUnchanged();
    command::Result result = command::run({"syslinux", "--install", "--", loop.path()}, progress);
    // The loop device is let go before the result is judged and before the partition is read again
    // through fd.
    loop.detach();
    if (result.status != 0)
        fail(ExitCode::WriteError,
             fill(tr("syslinux failed: {output}."), {{"output", command::oneLine(result.output)}}));

    bool sys = false, c32 = false;
    Fat32Reader reader(fd, partitioner::partitionStart);
    for (const auto& entry : reader.entries()) {
        // FAT names have no dependable case, hence the lowering. An empty file counts as missing,
        // since an entry alone does not show that its content was written.
        std::string name = text::lower(entry.path);
        sys = sys || (name == "ldlinux.sys" && entry.size > 0);
        c32 = c32 || (name == "ldlinux.c32" && entry.size > 0);
    }
    // When both are missing the message names ldlinux.sys.
    if (!sys || !c32)
        fail(ExitCode::WriteError, fill(tr("syslinux did not install {file} although it reported success: {output}."),
                                        {{"file", sys ? "ldlinux.c32" : "ldlinux.sys"},
                                         {"output", command::oneLine(result.output)}}));

    // syslinux rewrote the boot sector; a stale backup makes fsck and some
    // firmware complain, so copy it over.
    const Fat32Layout layout = Fat32Layout::read(fd, partitioner::partitionStart, ExitCode::WriteError);
    unsigned char boot[fat32::boot::bytes];
    readAt(fd, boot, sizeof boot, partitioner::partitionStart, ExitCode::WriteError);
    // Sector 0 means the file system has no backup, and writing there would hit the boot sector
    // itself. Otherwise backup sector 6 with 512-byte sectors lies 3072 bytes after the file
    // system's start.
    if (layout.backupBootSector != 0)
        diskio::writeFully(fd, boot, sizeof boot,
                           layout.offset + std::uint64_t(layout.backupBootSector) * layout.bytesPerSector,
                           // TRANSLATORS: as {what} in "Writing {what} failed: ...".
                           tr("the backup boot sector"));
    diskio::syncOrFail(fd);
}

void writeMbrCode(int fd)
{
    std::string code = readWhole(mbrCodePath());
    // Checked before anything is written. The limit of 440 also keeps the write off the disk
    // signature at byte 440 and the partition table at byte 446.
    if (code.size() < 440)
        fail(ExitCode::Internal, fill(tr("{file} is shorter than 440 bytes."), {{"file", mbrCodePath()}}));
    // TRANSLATORS: as {what} in "Writing {what} failed: ...".
    diskio::writeFully(fd, code.data(), 440, 0, tr("the MBR boot code"));
    diskio::syncOrFail(fd);
    unsigned char back[440];
    readAt(fd, back, sizeof back, 0, ExitCode::VerifyFailed);
    if (std::memcmp(back, code.data(), 440) != 0)
        fail(ExitCode::VerifyFailed, tr("The MBR boot code did not read back as written."));
}

} // namespace bootloader
