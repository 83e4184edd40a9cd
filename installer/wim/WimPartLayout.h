#ifndef QUILLON_INSTALLER_WIM_WIMPARTLAYOUT_H
#define QUILLON_INSTALLER_WIM_WIMPARTLAYOUT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The split parts (.swm) of a non-solid WIM, laid out as wimlib_split lays
/// them out, so each part's size is known before a byte of it is written.
/// A part is a 208-byte header, its resources copied unchanged from the WIM
/// (the images' metadata after the others, in the first part), its lookup
/// table and the WIM's XML data. Only the header's GUID is new.
/// Damaged input throws InstallerError(BadSource).
class WimPartLayout {
public:
    static constexpr std::uint64_t headerBytes = 208;
    static constexpr std::uint64_t tableEntryBytes = 50;

    struct Resource {
        std::uint64_t offset = 0; ///< in the WIM
        std::uint64_t storedSize = 0;
        std::uint64_t originalSize = 0;
        std::uint8_t flags = 0;
        std::uint32_t references = 0;
        std::array<std::uint8_t, 20> hash{};
        bool isMetadata() const;
    };

    struct Part {
        std::string name;            ///< install.swm, install2.swm, ...
        std::uint64_t size = 0;      ///< in bytes, all of it
        std::vector<std::size_t> data; ///< indices into resources(), in the order they are stored
        std::uint64_t tableOffset = 0;
        std::uint64_t xmlOffset = 0;
    };

    /// `header` is the WIM's first headerBytes bytes.
    explicit WimPartLayout(const std::string& header);

    /// Where the lookup table and the XML data lie in the WIM.
    std::uint64_t tableOffset() const { return table.offset; }
    std::uint64_t tableSize() const { return table.storedSize; }
    std::uint64_t xmlOffset() const { return xml.offset; }
    std::uint64_t xmlSize() const { return xml.storedSize; }
    /// Reads the lookup table's bytes; the metadata entries come in image order.
    void setTable(const std::string& bytes);
    const std::vector<Resource>& resources() const { return entries; }

    /// Fills parts of `partLimit` bytes of resources at most (a part holds
    /// at least one, however large), named after `baseName` ("install.swm").
    std::vector<Part> plan(std::uint64_t partLimit, const std::string& baseName) const;
    /// The header of part `index` (0-based) of `parts`.
    std::string header(const std::vector<Part>& parts, std::size_t index, const std::array<std::uint8_t, 16>& guid) const;
    /// The lookup table of part `index` of `parts`.
    std::string lookupTable(const std::vector<Part>& parts, std::size_t index) const;

private:
    std::vector<std::size_t> tableOrder(const std::vector<Part>& parts, std::size_t index) const;

    std::string original; ///< the WIM's header
    Resource table, xml;
    std::vector<Resource> entries;
    std::vector<std::size_t> metadata; ///< indices, in image order
    std::vector<std::size_t> others;   ///< indices, in the order they lie in the WIM
};

#endif
