#ifndef QUILLON_INSTALLER_BOOTLOADER_H
#define QUILLON_INSTALLER_BOOTLOADER_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Copier;

/// The BIOS boot path: syslinux in the FAT32 partition chain-loading
/// Windows' bootmgr, and syslinux's mbr.bin in the MBR.
class BootLoader {
public:
    /// Folder of syslinux's BIOS modules and the MBR code file.
    static std::string modulesDir();
    static std::string mbrCodePath();
    /// The syslinux.cfg that chain-loads /bootmgr. "fs" makes chain.c32 load
    /// the partition's boot record to 0:7C00, which bootmgr reads.
    static std::string configText();

    /// Every file the BIOS boot path puts in the root folder, with its
    /// largest size (syslinux writes ldlinux.sys and ldlinux.c32 itself).
    static std::vector<std::pair<std::string, std::uint64_t>> files();

    /// Adds syslinux.cfg and the chain.c32 modules through the writer, before
    /// its `finish()`. Throws InstallerError(Internal) when syslinux is missing.
    static void addFiles(Copier& copier);

    /// After the file system is finished and synced: runs syslinux on a loop
    /// device over the partition of the target descriptor `fd`, checks that
    /// ldlinux.sys and ldlinux.c32 are really there (its exit code is not to
    /// be trusted), and copies the changed boot sector to the FAT32 backup.
    static void install(int fd, std::uint64_t partitionBytes, const std::function<void()>& tick);

    /// Writes mbr.bin into the first 440 bytes and reads it back: the very
    /// last write, so only a finished stick boots from the BIOS.
    static void writeMbrCode(int fd);
};

#endif
