#ifndef QUILLON_INSTALLER_PLAN_H
#define QUILLON_INSTALLER_PLAN_H

#include "installer/base/TreeEntry.h"
#include "installer/medium/UdfSource.h"

#include <cstdint>
#include <string>
#include <vector>

/// What a run will write onto the stick, worked out from the medium alone.
struct Plan {
    /// Folders and files copied as they are, parents first, in medium order.
    std::vector<const UdfSource::Entry*> copied;
    /// The install.wim/esd split into .swm parts beside it; null when none.
    const UdfSource::Entry* split = nullptr;
    /// Upper estimate of the parts the split makes.
    std::uint64_t splitParts = 0;
    /// bootmgr is there: syslinux chain-loads it on BIOS PCs.
    bool biosBoot = false;
    /// ARM64 media: efi/boot/bootaa64.efi is the only loader (ARM PCs have no BIOS).
    bool armUefiOnly = false;
    /// No efi/boot/bootx64.efi: the loader is to be taken out of this boot.wim (may be null).
    bool needsEfiLoader = false;
    const UdfSource::Entry* bootWim = nullptr;
    /// Every folder and file on the finished stick, the boot loader's files
    /// at their largest and the split parts empty; for the space estimate.
    std::vector<UdfSource::Entry> onStick;
    /// Said to the user before anything is written.
    std::vector<std::string> warnings;

    /// Bytes read from the medium and written as they are (the split not included).
    std::uint64_t copyBytes() const;

    struct SplitRule {
        /// install.wim/esd files larger than this are split.
        std::uint64_t above;
        /// Upper size of each part.
        std::uint64_t partLimit;
    };

    /// The plan for `source`, after the checks the copy would make, made on
    /// the whole tree before anything is written: names FAT cannot hold,
    /// names that differ only in case (files and folders alike), folders with
    /// more entries than FAT allows, files too large for FAT32. Needs no
    /// rights beyond reading the medium. Refusals throw
    /// InstallerError(BadSource) naming the file or folder. `added` are files
    /// quillon writes besides the medium's (an answer file).
    static Plan make(const UdfSource& source, const SplitRule& rule, const std::vector<TreeEntry>& added = {});

    /// Refuses the tree of `entries` (parents before children) when FAT32
    /// cannot hold it as it is.
    static void checkTree(const std::vector<TreeEntry>& entries);

    /// Refuses a file of the plan whose cluster chain would be 4 GiB with
    /// clusters of `clusterBytes`: fsck.fat (4.2) counts such a chain as 0
    /// bytes, so the stick would fail verification although it is right.
    void checkClusterChains(std::uint64_t clusterBytes) const;

    /// Bytes the plan takes on a FAT32 file system with `clusterBytes` clusters.
    std::uint64_t bytesOn(std::uint64_t clusterBytes) const;
    /// The plan fits on a disk of `diskBytes`, partitioned and formatted as a run does.
    bool fitsOn(std::uint64_t diskBytes) const;
    /// The smallest disk, in whole MiB, that holds the plan.
    std::uint64_t smallestDiskMiB() const;
};


#endif
