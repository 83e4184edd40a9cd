/*
 * Works out what the stick will hold: which entries of the medium are copied, whether the install
 * image is split, and which boot files are added. plan() gathers this in one list, onStick, and
 * has checkTree() replay it folder by folder; what FAT32 cannot hold is refused with BadSource.
 * checkClusterChains() is a separate call because it depends on the target's cluster size. A Plan
 * points into the entries of its UdfSource, so the source must outlive it.
 */
#include "installer/Inspection.h"

#include "installer/BootLoader.h"
#include "installer/Fat32Layout.h"
#include "installer/Fat32Names.h"
#include "installer/InstallerError.h"
#include "installer/Translation.h"

#include <map>
#include <unordered_map>

namespace names = fat32names;

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

[[noreturn]] void refuse(const std::string& message) { throw InstallerError(ExitCode::BadSource, message); }

// The root is the empty string: "efi/boot" gives "efi", and "efi" gives "", the key checkTree()
// starts with.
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

std::string shown(const std::string& path) { return path.empty() ? "/" : path; }

/// A folder as the check sees it: its names by case key, its entry count.
struct Folder {
    std::unordered_map<std::string, std::string> byKey; ///< case key -> name as given
    std::uint64_t slots = 0;
};

/// Adds what quillon writes itself to `onStick`, its folders matched
/// without regard to case as the copy matches them, the missing ones made.
class Additions {
public:
    Additions(const UdfSource& medium, std::vector<UdfSource::Entry>& list) : source(medium), onStick(list) {}

    void file(const std::string& path, std::uint64_t size)
    {
        std::string folder = storedFolder(parentOf(path));
        onStick.push_back({folder.empty() ? nameOf(path) : folder + "/" + nameOf(path), false, size});
    }

private:
    // Returns the folder as spelled on the stick, making it if needed. With only "EFI" on the
    // medium, "efi/boot" becomes "EFI/boot", made once and remembered. The recursion lists a
    // parent before its child, an order checkTree() relies on.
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
        std::string stored = parent.empty() ? nameOf(path) : parent + "/" + nameOf(path);
        onStick.push_back({stored, true, 0});
        madeFolders[path] = stored;
        return stored;
    }

    const UdfSource& source;
    std::vector<UdfSource::Entry>& onStick;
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

// A long name takes one entry per 13 UTF-16 units, rounded up, plus the short entry: 20 units give
// 1 + 32 / 13 = 3. Conversion failures are not reported here, so checkTree() calls whyInvalid()
// first.
std::uint64_t Inspection::entrySlots(const std::string& name)
{
    std::u16string name16;
    names::toUtf16(name, name16);
    names::Stored stored = names::classify(name16);
    return stored.needsLongName ? 1 + (name16.size() + 12) / 13 : 1;
}

void Inspection::checkTree(const std::vector<UdfSource::Entry>& entries)
{
    std::unordered_map<std::string, Folder> folders;
    folders[""].slots = 1; // the volume label
    for (const auto& entry : entries) {
        std::string parentPath = parentOf(entry.path), name = nameOf(entry.path);
        std::u16string name16;
        std::string why = names::whyInvalid(name, name16);
        if (!why.empty())
            refuse(fill(tr("FAT32 cannot hold the name of {file}: {reason}."),
                        {{"file", shown(entry.path)}, {"reason", why}}));
        auto parent = folders.find(parentPath);
        if (parent == folders.end())
            refuse(fill(tr("{file} is in a folder that is not there: the medium is damaged."),
                        {{"file", shown(entry.path)}}));
        // emplace() keeps the earlier name on a clash, so comparing spellings tells a true
        // duplicate from two names that differ only in case.
        auto [clash, added] = parent->second.byKey.emplace(names::caseKey(name16), name);
        if (!added) {
            std::string other = parentPath.empty() ? clash->second : parentPath + "/" + clash->second;
            if (clash->second == name)
                refuse(fill(tr("{file} is there twice: the medium is damaged, or a file of quillon's own has "
                               "the name of one of the medium."),
                            {{"file", shown(entry.path)}}));
            refuse(fill(tr("{file} and {other} differ only in case; FAT32 cannot hold both in one folder."),
                        {{"file", shown(entry.path)}, {"other", shown(other)}}));
        }
        parent->second.slots += entrySlots(name);
        if (parent->second.slots > fat32::maxDirectoryEntries)
            refuse(fill(tr("The folder {folder} has more entries than a FAT32 folder holds ({limit}, long names taking "
                           "several)."),
                        {{"folder", shown(parentPath)}, {"limit", std::to_string(fat32::maxDirectoryEntries)}}));
        // Stays last in the loop: inserting may rehash `folders`, after which the `parent`
        // iterator is invalid.
        if (entry.isDirectory)
            folders[entry.path].slots = 2; // "." and ".."
    }
}

// Sizes are rounded up to whole clusters. With 32768-byte clusters, 4294934528 bytes still pass,
// while one byte more rounds up to 4 GiB and is refused.
void Inspection::checkClusterChains(const Plan& plan, std::uint64_t clusterBytes)
{
    for (const auto& entry : plan.onStick)
        if (!entry.isDirectory && (entry.size + clusterBytes - 1) / clusterBytes * clusterBytes >= 0x100000000ull)
            refuse(fill(tr("{file} is {size} bytes: in the {cluster}-byte clusters of this target its cluster chain "
                           "would be 4 GiB, which fsck.fat and other FAT tools miscount; only install.wim or "
                           "install.esd can be split."),
                        {{"file", entry.path},
                         {"size", std::to_string(entry.size)},
                         {"cluster", std::to_string(clusterBytes)}}));
}

Plan Inspection::plan(const UdfSource& source, const SplitRule& rule, const std::vector<UdfSource::Entry>& extra)
{
    Plan plan;
    const UdfSource::Entry* wim = source.find("sources/install.wim");
    if (!wim)
        wim = source.find("sources/install.esd");
    // The size check in the loop below exempts this image, so it relies on rule.above being no
    // higher than fatFileLimit.
    if (wim && wim->size > rule.above)
        plan.split = wim;
    for (const auto& entry : source.entries()) {
        if (!entry.isDirectory && entry.size > fatFileLimit && &entry != wim)
            refuse(fill(tr("{file} is {size} MiB; FAT32 holds files of at most 4 GiB - 1 byte, and only install.wim or "
                           "install.esd can be split."),
                        {{"file", entry.path}, {"size", std::to_string((entry.size + mib - 1) / mib)}}));
        // The split image goes in neither list; its parts are added later. `copied` points at the
        // source's entries, not into onStick, which reallocates as it grows.
        if (&entry != plan.split) {
            plan.copied.push_back(&entry);
            plan.onStick.push_back(entry);
        }
    }

    plan.biosBoot = source.find("bootmgr") != nullptr;
    bool hasEfi = source.find("efi/boot/bootx64.efi") != nullptr;
    // A medium with bootaa64.efi but neither bootmgr nor bootx64.efi counts as ARM only; any other
    // without bootx64.efi needs the loader, which is listed below only if sources/boot.wim is
    // found.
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
        // Names run install.swm, install2.swm, install3.swm. The quotient plus two leaves at least
        // one part to spare: 9000 bytes at a limit of 4000 give 4, where 3 would hold the bare
        // data. Size 0 will do, as checkTree() looks only at names and entry counts.
        for (std::uint64_t i = 0; i < plan.splitParts; ++i)
            added.file(folder + "/install" + (i ? std::to_string(i + 1) : "") + ".swm", 0);
    }
    if (plan.needsEfiLoader && plan.bootWim)
        added.file("efi/boot/bootx64.efi", 0);
    if (plan.biosBoot)
        for (const auto& file : BootLoader::files())
            added.file(file.first, file.second);
    for (const auto& file : extra)
        added.file(file.path, file.size);
    // Runs on the complete list, so a file quillon adds is also checked against the medium's
    // names.
    checkTree(plan.onStick);
    return plan;
}
