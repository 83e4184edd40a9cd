#include "installer/Plan.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Names.h"
#include "installer/fat/Fat32Space.h"
#include "installer/stages/BootLoader.h"
#include "installer/stages/Partitioner.h"

#include <map>
#include <unordered_map>

namespace names = fat32names;

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

[[noreturn]] void refuse(const std::string& message) { fail(ExitCode::BadSource, message); }

using text::nameOf;
using text::parentOf;
using text::shownPath;

/// A folder as the check sees it: its names by case key, its entry count.
struct Folder {
    std::unordered_map<std::string, std::string> byKey; ///< case key -> name as given
    std::uint64_t slots = 0;
};

/// Adds what quillon writes itself to `onStick`, its folders matched
/// without regard to case as the copy matches them, the missing ones made.
class Additions {
public:
    Additions(const UdfSource& medium, std::vector<TreeEntry>& list) : source(medium), onStick(list) {}

    void file(const std::string& path, std::uint64_t size)
    {
        std::string folder = storedFolder(parentOf(path));
        onStick.push_back({text::joinPath(folder, nameOf(path)), false, size});
    }

private:
    std::string storedFolder(const std::string& path)
    {
        if (path.empty())
            return "";
        if (const UdfSource::Entry* existing = source.find(path))
            return existing->path;
        auto made = madeFolders.find(path);
        if (made != madeFolders.end())
            return made->second;
        std::string parent = storedFolder(parentOf(path));
        std::string stored = text::joinPath(parent, nameOf(path));
        onStick.push_back({stored, true, 0});
        madeFolders[path] = stored;
        return stored;
    }

    const UdfSource& source;
    std::vector<TreeEntry>& onStick;
    std::map<std::string, std::string> madeFolders;
};

} // namespace

std::uint64_t Plan::copyBytes() const
{
    std::uint64_t total = 0;
    for (const UdfSource::Entry* entry : copied)
        total += entry->size;
    return total;
}

void Plan::checkTree(const std::vector<TreeEntry>& entries)
{
    std::unordered_map<std::string, Folder> folders;
    folders[""].slots = 1; // the volume label
    for (const auto& entry : entries) {
        std::string parentPath = parentOf(entry.path), name = nameOf(entry.path);
        std::u16string name16;
        std::string why = names::whyInvalid(name, name16);
        if (!why.empty())
            refuse(fill(tr("FAT32 cannot hold the name of {file}: {reason}."),
                        {{"file", shownPath(entry.path)}, {"reason", why}}));
        auto parent = folders.find(parentPath);
        if (parent == folders.end())
            refuse(fill(tr("{file} is in a folder that is not there: the medium is damaged."),
                        {{"file", shownPath(entry.path)}}));
        auto [clash, added] = parent->second.byKey.emplace(names::caseKey(name16), name);
        if (!added) {
            std::string other = text::joinPath(parentPath, clash->second);
            if (clash->second == name)
                refuse(fill(tr("{file} is there twice: the medium is damaged, or a file of quillon's own has "
                               "the name of one of the medium."),
                            {{"file", shownPath(entry.path)}}));
            refuse(fill(tr("{file} and {other} differ only in case; FAT32 cannot hold both in one folder."),
                        {{"file", shownPath(entry.path)}, {"other", shownPath(other)}}));
        }
        parent->second.slots += names::entrySlots(name);
        if (parent->second.slots > fat32::maxDirectoryEntries)
            refuse(fill(tr("The folder {folder} has more entries than a FAT32 folder holds ({limit}, long names taking "
                           "several)."),
                        {{"folder", shownPath(parentPath)}, {"limit", std::to_string(fat32::maxDirectoryEntries)}}));
        if (entry.isDirectory)
            folders[entry.path].slots = 2; // "." and ".."
    }
}

void Plan::checkClusterChains(std::uint64_t clusterBytes) const
{
    for (const auto& entry : onStick)
        if (!entry.isDirectory && (entry.size + clusterBytes - 1) / clusterBytes * clusterBytes >= 0x100000000ull)
            refuse(fill(tr("{file} is {size} bytes: in the {cluster}-byte clusters of this target its cluster chain "
                           "would be 4 GiB, which fsck.fat and other FAT tools miscount; only install.wim or "
                           "install.esd can be split."),
                        {{"file", entry.path},
                         {"size", std::to_string(entry.size)},
                         {"cluster", std::to_string(clusterBytes)}}));
}

std::uint64_t Plan::bytesOn(std::uint64_t clusterBytes) const
{
    std::uint64_t bytes = fat32space::neededBytes(onStick, clusterBytes);
    if (split)
        bytes += split->size + splitParts * (clusterBytes + 4 * mib);
    return bytes;
}

bool Plan::fitsOn(std::uint64_t diskBytes) const
{
    std::uint64_t partition = partitioner::partitionBytes(diskBytes);
    std::uint64_t capacity = fat32space::capacityBytes(partition);
    return capacity > 0 && capacity >= bytesOn(fat32space::defaultClusterBytes(partition));
}

std::uint64_t Plan::smallestDiskMiB() const
{
    std::uint64_t low = 1, high = 2;
    while (high < (std::uint64_t(1) << 22) && !fitsOn(high * mib))
        high *= 2;
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (fitsOn(middle * mib))
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

Plan Plan::make(const UdfSource& source, const SplitRule& rule, const std::vector<TreeEntry>& extra)
{
    Plan plan;
    const UdfSource::Entry* wim = source.find("sources/install.wim");
    if (!wim)
        wim = source.find("sources/install.esd");
    if (wim && wim->size > rule.above)
        plan.split = wim;
    for (const auto& entry : source.entries()) {
        if (!entry.isDirectory && entry.size > fat32::maxFileBytes && &entry != wim)
            refuse(fill(tr("{file} is {size} MiB; FAT32 holds files of at most 4 GiB - 1 byte, and only install.wim or "
                           "install.esd can be split."),
                        {{"file", entry.path}, {"size", std::to_string((entry.size + mib - 1) / mib)}}));
        if (&entry != plan.split) {
            plan.copied.push_back(&entry);
            plan.onStick.push_back(entry);
        }
    }

    plan.biosBoot = source.find("bootmgr") != nullptr;
    bool hasEfi = source.find("efi/boot/bootx64.efi") != nullptr;
    plan.armUefiOnly = !plan.biosBoot && !hasEfi && source.find("efi/boot/bootaa64.efi") != nullptr;
    plan.needsEfiLoader = !hasEfi && !plan.armUefiOnly;
    if (plan.needsEfiLoader)
        plan.bootWim = source.find("sources/boot.wim");
    if (!plan.biosBoot && !plan.armUefiOnly)
        plan.warnings.emplace_back(tr("The medium has no bootmgr; BIOS PCs will not boot the stick."));

    Additions added(source, plan.onStick);
    if (plan.split) {
        // Each part repeats the WIM header, XML data and lookup table.
        plan.splitParts = plan.split->size / rule.partLimit + 2;
        std::string folder = parentOf(plan.split->path);
        for (std::uint64_t i = 0; i < plan.splitParts; ++i)
            added.file(folder + "/install" + (i ? std::to_string(i + 1) : "") + ".swm", 0);
    }
    if (plan.needsEfiLoader && plan.bootWim)
        added.file("efi/boot/bootx64.efi", 0);
    if (plan.biosBoot)
        for (const auto& file : bootloader::files())
            added.file(file.first, file.second);
    for (const auto& file : extra)
        added.file(file.path, file.size);
    checkTree(plan.onStick);
    return plan;
}
