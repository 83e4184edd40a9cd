#ifndef QUILLON_INSTALLER_STAGES_BOOTLOADER_H
#define QUILLON_INSTALLER_STAGES_BOOTLOADER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Copier;
class Progress;

/// The BIOS boot path: syslinux in the FAT32 partition chain-loading
/// Windows' bootmgr, and syslinux's mbr.bin in the MBR.
namespace bootloader {

/// Folder of syslinux's BIOS modules and the MBR code file.
std::string modulesDir();
std::string mbrCodePath();
/// The syslinux.cfg that chain-loads /bootmgr. "fs" makes chain.c32 load
/// the partition's boot record to 0:7C00, which bootmgr reads.
std::string configText();

/// Every file the BIOS boot path puts in the root folder, with its
/// largest size (syslinux writes ldlinux.sys and ldlinux.c32 itself).
std::vector<std::pair<std::string, std::uint64_t>> files();

/// Adds syslinux.cfg and the chain.c32 modules through the writer, before
/// its `finish()`. Throws InstallerError(Internal) when syslinux is missing.
void addFiles(Copier& copier);

/// After the file system is finished and synced: runs syslinux on a loop
/// device over the partition of the target descriptor `fd`, checks that
/// ldlinux.sys and ldlinux.c32 are really there (its exit code is not to
/// be trusted), and copies the changed boot sector to the FAT32 backup.
void install(int fd, std::uint64_t partitionBytes, Progress& progress);

/// Writes mbr.bin into the first 440 bytes and reads it back: the very
/// last write, so only a finished stick boots from the BIOS.
void writeMbrCode(int fd);
} // namespace bootloader

#endif
