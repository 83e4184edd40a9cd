#include "installer/BootLoader.h"

#include "installer/Command.h"
#include "installer/Copier.h"
#include "installer/Fat32Reader.h"
#include "installer/DiskIo.h"
#include "installer/InstallerError.h"
#include "installer/LoopDevice.h"
#include "installer/Partitioner.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InstallerError(ExitCode::Internal,
                             "Cannot read " + path + "; are syslinux and syslinux-common installed?");
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

void readAt(int fd, void* data, std::size_t length, std::uint64_t offset, ExitCode failure)
{
    if (!diskio::readFully(fd, data, length, offset))
        throw InstallerError(failure, std::string("Cannot read the target: ") +
                                          (errno == 0 ? "it ends early" : std::strerror(errno)) + ".");
}

void syncTarget(int fd)
{
    while (fsync(fd) != 0)
        if (errno != EINTR)
            throw InstallerError(ExitCode::WriteError,
                                 std::string("Cannot flush the target: ") + std::strerror(errno) + ".");
}

const char* const modules[] = {"chain.c32", "libcom32.c32", "libutil.c32"};

} // namespace

std::string BootLoader::modulesDir() { return "/usr/lib/syslinux/modules/bios"; }

std::string BootLoader::mbrCodePath() { return "/usr/lib/syslinux/mbr/mbr.bin"; }

std::vector<std::pair<std::string, std::uint64_t>> BootLoader::files()
{
    std::vector<std::pair<std::string, std::uint64_t>> list{{"syslinux.cfg", configText().size()}};
    for (const char* module : modules)
        list.emplace_back(module, 256 * 1024);
    list.emplace_back("ldlinux.c32", 256 * 1024);
    list.emplace_back("ldlinux.sys", 64 * 1024);
    return list;
}

std::string BootLoader::configText()
{
    return "DEFAULT windows\n"
           "PROMPT 0\n"
           "TIMEOUT 0\n"
           "LABEL windows\n"
           "  COM32 chain.c32\n"
           "  APPEND fs ntldr=/bootmgr\n";
}

void BootLoader::addFiles(Copier& copier)
{
    for (const char* module : modules) {
        std::string path = modulesDir() + "/" + module;
        if (access(path.c_str(), R_OK) != 0)
            throw InstallerError(ExitCode::Internal, path + " is missing; install syslinux-common.");
    }
    copier.addFile("syslinux.cfg", configText());
    for (const char* module : modules)
        copier.copyFile(modulesDir() + "/" + module, module);
}

void BootLoader::install(int fd, std::uint64_t partitionBytes, const std::function<void()>& tick)
{
    // syslinux works on a loop device over the partition, made from our descriptor.
    LoopDevice loop(fd, Partitioner::partitionStart, partitionBytes, false, int(ExitCode::WriteError));
    loop.checkUnchanged();
    Command::Result result = Command::run({"syslinux", "--install", "--", loop.path()}, tick);
    loop.detach();
    if (result.status != 0)
        throw InstallerError(ExitCode::WriteError, "syslinux failed: " + Command::oneLine(result.output) + ".");

    bool sys = false, c32 = false;
    Fat32Reader reader(fd, Partitioner::partitionStart);
    for (const auto& entry : reader.entries()) {
        std::string name = entry.path;
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        sys = sys || (name == "ldlinux.sys" && entry.size > 0);
        c32 = c32 || (name == "ldlinux.c32" && entry.size > 0);
    }
    if (!sys || !c32)
        throw InstallerError(ExitCode::WriteError, std::string("syslinux did not install ") +
                                                       (sys ? "ldlinux.c32" : "ldlinux.sys") +
                                                       " although it reported success: " + Command::oneLine(result.output) + ".");

    // syslinux rewrote the boot sector; a stale backup makes fsck and some
    // firmware complain, so copy it over.
    unsigned char boot[512];
    readAt(fd, boot, sizeof boot, Partitioner::partitionStart, ExitCode::WriteError);
    std::uint16_t backupSector = std::uint16_t(boot[50] | boot[51] << 8);
    std::uint16_t reserved = std::uint16_t(boot[14] | boot[15] << 8);
    if (backupSector != 0 && backupSector != 0xffff && backupSector < reserved)
        diskio::writeFully(fd, boot, sizeof boot, Partitioner::partitionStart + std::uint64_t(backupSector) * 512,
                           "the backup boot sector");
    syncTarget(fd);
}

void BootLoader::writeMbrCode(int fd)
{
    std::string code = readWhole(mbrCodePath());
    if (code.size() < 440)
        throw InstallerError(ExitCode::Internal, mbrCodePath() + " is shorter than 440 bytes.");
    diskio::writeFully(fd, code.data(), 440, 0, "the MBR boot code");
    syncTarget(fd);
    unsigned char back[440];
    readAt(fd, back, sizeof back, 0, ExitCode::VerifyFailed);
    if (std::memcmp(back, code.data(), 440) != 0)
        throw InstallerError(ExitCode::VerifyFailed, "The MBR boot code did not read back as written.");
}
