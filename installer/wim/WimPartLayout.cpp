/*
 * Works out the parts of a split WIM by arithmetic on its header and lookup table, without
 * touching the resource data. The constructor checks the header and finds the table and XML;
 * setTable must then load the table before plan can share the resources out. The resulting parts
 * are handed back to lookupTable and header, which produce each part's own metadata bytes. All of
 * them rely on one layout: header, resources in the order of the part's data list, lookup table,
 * XML.
 */
#include "installer/wim/WimPartLayout.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits of the flags byte in a resource header; the constants after these belong to the 32-bit
// flags of the WIM header.
constexpr std::uint8_t resourceMetadata = 0x02, resourceCompressed = 0x04, resourceSolid = 0x10;
constexpr std::uint32_t flagSpanned = 0x08;
// What a part keeps of the WIM's header flags: read-only, the reparse-point
// fix, and the compression type.
constexpr std::uint32_t keptFlags = 0x04 | 0x80 | 0x02 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x200000;

[[noreturn]] void damaged(const std::string& why)
{
    // TRANSLATORS: {reason} is a phrase such as "its lookup table is cut short".
    fail(ExitCode::BadSource, fill(tr("Cannot split the WIM: {reason}."), {{"reason", why}}));
}

// Little-endian, taken from the highest byte down: 2C 01 gives 1, then 1 * 256 + 0x2C = 300.
std::uint64_t get(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// Writes the low `width` bytes of the value, lowest first, and drops what lies above them. The
// string must already be long enough.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes[at + std::size_t(i)] = char(value & 0xFF);
}

/// A resource header: 7 bytes of stored size, a flags byte, offset, original size.
WimPartLayout::Resource readResourceHeader(const std::string& bytes, std::size_t at)
{
    WimPartLayout::Resource resource;
    resource.storedSize = get(bytes, at, 7);
    resource.flags = std::uint8_t(bytes[at + 7]);
    resource.offset = get(bytes, at + 8, 8);
    resource.originalSize = get(bytes, at + 16, 8);
    return resource;
}

void writeResourceHeader(std::string& bytes, std::size_t at, std::uint64_t storedSize, std::uint8_t flags,
                         std::uint64_t offset, std::uint64_t originalSize)
{
    put(bytes, at, storedSize, 7);
    bytes[at + 7] = char(flags);
    put(bytes, at + 8, offset, 8);
    put(bytes, at + 16, originalSize, 8);
}

// Numbers start at 2 and go before the last dot: index 0 is "install.swm", index 1 "install2.swm".
// A name without a dot gets the number at its end.
std::string partName(const std::string& baseName, std::size_t index)
{
    if (index == 0)
        return baseName;
    std::size_t dot = baseName.rfind('.');
    std::string stem = dot == std::string::npos ? baseName : baseName.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : baseName.substr(dot);
    return stem + std::to_string(index + 1) + extension;
}

} // namespace

bool WimPartLayout::Resource::isMetadata() const { return (flags & resourceMetadata) != 0; }

WimPartLayout::WimPartLayout(const std::string& header) : original(header)
{
    if (header.size() < headerBytes || std::memcmp(header.data(), "MSWIM\0\0\0", 8) != 0 ||
        get(header, 8, 4) != headerBytes)
        damaged(tr("its header is not that of a WIM"));
    // Part number and part count must both be 1, since the plan needs the resources of a whole
    // WIM.
    if (get(header, 40, 2) != 1 || get(header, 42, 2) != 1)
        damaged(tr("it is already split"));
    table = readResourceHeader(header, 48);
    xml = readResourceHeader(header, 72);
    // setTable reads the stored bytes directly as entries, which works only for an uncompressed
    // table.
    if (table.flags & (resourceCompressed | resourceSolid))
        damaged(tr("its lookup table is compressed"));
    if (table.storedSize % tableEntryBytes != 0)
        damaged(tr("its lookup table is not made of whole entries"));
}

void WimPartLayout::setTable(const std::string& bytes)
{
    if (bytes.size() != table.storedSize)
        damaged(tr("its lookup table is cut short"));
    // The entries stay in table order, and the other two lists hold indexes into them, so sorting
    // a list leaves the indexes valid.
    entries.clear();
    metadata.clear();
    others.clear();
    for (std::size_t at = 0; at < bytes.size(); at += tableEntryBytes) {
        Resource resource = readResourceHeader(bytes, at);
        if (resource.flags & resourceSolid)
            damaged(tr("it is a solid archive"));
        // An entry is a 24-byte resource header, a 2-byte part number, a 4-byte reference count
        // and the hash. The part number is skipped, as each part's table gets a new one.
        resource.references = std::uint32_t(get(bytes, at + 26, 4));
        std::memcpy(resource.hash.data(), bytes.data() + at + 30, resource.hash.size());
        (resource.isMetadata() ? metadata : others).push_back(entries.size());
        entries.push_back(resource);
    }
    if (metadata.size() != get(original, 44, 4))
        damaged(tr("its lookup table does not hold one metadata resource per image"));
    // Resources are shared out in the order they lie in the WIM. The metadata list is left
    // unsorted: its order is the image order, which header() uses to find the boot image.
    std::stable_sort(others.begin(), others.end(),
                     [this](std::size_t a, std::size_t b) { return entries[a].offset < entries[b].offset; });
}

std::vector<WimPartLayout::Part> WimPartLayout::plan(std::uint64_t partLimit, const std::string& baseName) const
{
    // Resource bytes per part, counted as wimlib counts them: the metadata
    // opens the first part; a resource that would bring a part that has any
    // to the limit starts the next one.
    std::vector<Part> parts(1);
    std::uint64_t filled = 0;
    for (std::size_t i : metadata)
        filled += entries[i].storedSize;
    for (std::size_t i : others) {
        // With a limit of 100, 10 bytes of metadata and resources of 50, 40 and 30, the first part
        // stops at 60, because 60 + 40 reaches the limit; the second holds 70. A resource above
        // the limit still gets placed, and testing `filled` for 0 avoids an empty part before it.
        if (filled != 0 && filled + entries[i].storedSize >= partLimit) {
            parts.emplace_back();
            filled = 0;
        }
        filled += entries[i].storedSize;
        parts.back().data.push_back(i);
    }
    // The metadata was counted first but its bytes go after the first part's other resources.
    parts.front().data.insert(parts.front().data.end(), metadata.begin(), metadata.end());

    for (std::size_t p = 0; p < parts.size(); ++p) {
        Part& part = parts[p];
        part.name = partName(baseName, p);
        // Header, table and XML come on top of the counted bytes, so a part can exceed the limit.
        // Resources of 1000 and 500 bytes after the 208-byte header put the table at 1708.
        std::uint64_t at = headerBytes;
        for (std::size_t i : part.data)
            at += entries[i].storedSize;
        part.tableOffset = at;
        part.xmlOffset = at + part.data.size() * tableEntryBytes;
        part.size = part.xmlOffset + xml.storedSize;
    }
    return parts;
}

// Differs from the data order, where the metadata comes last; the filter keeps it from being
// listed twice.
std::vector<std::size_t> WimPartLayout::tableOrder(const std::vector<Part>& parts, std::size_t index) const
{
    // The metadata entries lead the first part's table.
    std::vector<std::size_t> order;
    if (index == 0)
        order = metadata;
    for (std::size_t i : parts[index].data)
        if (!entries[i].isMetadata())
            order.push_back(i);
    return order;
}

std::string WimPartLayout::lookupTable(const std::vector<Part>& parts, std::size_t index) const
{
    const Part& part = parts[index];
    // Offsets follow the data order and are looked up by entry index, because the table is written
    // in another order. The sum must run as in plan(), or the entries would point at the wrong
    // bytes.
    std::vector<std::uint64_t> offsetInPart(entries.size());
    std::uint64_t at = headerBytes;
    for (std::size_t i : part.data) {
        offsetInPart[i] = at;
        at += entries[i].storedSize;
    }
    std::string bytes;
    for (std::size_t i : tableOrder(parts, index)) {
        const Resource& r = entries[i];
        std::string entry(tableEntryBytes, '\0');
        writeResourceHeader(entry, 0, r.storedSize, r.flags, offsetInPart[i], r.originalSize);
        // Part numbers count from 1. Sizes, flags, references and hash are carried over, since the
        // resource itself does not change.
        put(entry, 24, index + 1, 2);
        put(entry, 26, r.references, 4);
        std::memcpy(&entry[30], r.hash.data(), r.hash.size());
        bytes += entry;
    }
    return bytes;
}

std::string WimPartLayout::header(const std::vector<Part>& parts, std::size_t index,
                                  const std::array<std::uint8_t, 16>& guid) const
{
    const Part& part = parts[index];
    // Fields not set below stay zero, so a part names no integrity table.
    std::string bytes(headerBytes, '\0');
    bytes.replace(0, 24, original, 0, 24); // magic, header size, version, flags, chunk size
    std::uint32_t flags = std::uint32_t(get(original, 16, 4)) & keptFlags;
    put(bytes, 16, parts.size() > 1 ? flags | flagSpanned : flags, 4);
    // The GUID ties the parts together, so the caller must pass the same one for each part of a
    // set.
    std::memcpy(&bytes[24], guid.data(), guid.size());
    put(bytes, 40, index + 1, 2);
    put(bytes, 42, parts.size(), 2);
    bytes.replace(44, 4, original, 44, 4); // image count
    // The table is uncompressed, hence one number for both stored and original size.
    std::uint64_t tableBytes = part.xmlOffset - part.tableOffset;
    writeResourceHeader(bytes, 48, tableBytes, table.flags, part.tableOffset, tableBytes);
    writeResourceHeader(bytes, 72, xml.storedSize, xml.flags, part.xmlOffset, xml.originalSize);
    // As wimlib does: the boot image is kept only when the WIM stays whole.
    std::uint64_t bootIndex = get(original, 120, 4);
    // Boot index 0 means no boot image. For index 2 the copy skips one table entry and takes the
    // resource header of the second image's metadata, with its new offset; this relies on the
    // metadata leading the table in image order.
    if (parts.size() == 1 && bootIndex >= 1 && bootIndex <= metadata.size()) {
        std::string table1 = lookupTable(parts, 0);
        bytes.replace(96, 24, table1, (bootIndex - 1) * tableEntryBytes, 24);
        put(bytes, 120, bootIndex, 4);
    }
    return bytes;
}
