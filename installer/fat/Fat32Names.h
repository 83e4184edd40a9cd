#ifndef QUILLON_INSTALLER_FAT_FAT32NAMES_H
#define QUILLON_INSTALLER_FAT_FAT32NAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

/// File names on FAT: long names (UTF-16), 8.3 short names and their aliases.
namespace fat32names {

using ShortName = std::array<char, 11>; ///< blank-padded "BASE    EXT"

/// NT case bits in a short entry (byte 12): the base or the extension is
/// shown in lower case.
constexpr std::uint8_t lowerBase = 0x08;
constexpr std::uint8_t lowerExtension = 0x10;

/// UTF-8 to UTF-16; false on malformed UTF-8.
bool toUtf16(const std::string& utf8, std::u16string& out);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(const std::u16string& utf16);

/// Why `utf8` cannot be a FAT long name, or "" when it can.
std::string whyInvalid(const std::string& utf8, std::u16string& utf16);

/// The name in upper case, for comparing names without case as Windows does.
std::string caseKey(const std::u16string& utf16);

/// How a name is stored.
struct Stored {
    bool needsLongName = true; ///< false: the short entry alone keeps the name
    bool exact = false;        ///< `shortName` is the name itself, no alias needed
    ShortName shortName{};
    std::uint8_t caseBits = 0;
};
/// Classifies a name: an 8.3 name in upper case is stored as it is; one whose
/// base and extension are each all lower or all upper case uses the NT case
/// bits; another 8.3 name keeps its case in a long name over the same short
/// name. For every other name `exact` is false and an alias is needed.
Stored classify(const std::u16string& utf16);

/// The short name shown for a short entry (trailing blanks cut, case bits applied).
std::string displayShortName(const unsigned char* name11, std::uint8_t caseBits);

/// Long-name entries a name of `utf16Units` UTF-16 code units takes.
inline std::size_t longNameEntries(std::size_t utf16Units) { return (utf16Units + 12) / 13; }
/// UTF-16 code units of a UTF-8 name, as long-name entries store it.
std::size_t utf16Length(const std::string& utf8);
/// 32-byte directory entries `name` takes in its folder (long-name entries too).
std::uint64_t entrySlots(const std::string& name);

/// The checksum of a short name that long-name entries carry.
std::uint8_t checksum(const unsigned char* name11);

/// The short names of one folder: hands out "BASIS~N.EXT" aliases without
/// clashing with a name already taken, in amortised constant time per name
/// (one counter per basis and tail length, so a thousand names sharing a
/// prefix do not probe each other's tails again).
class ShortNameTable {
public:
    /// Marks `name` as used; false if it already was.
    bool take(const ShortName& name);
    /// A fresh alias for the long name `utf16`.
    ShortName alias(const std::u16string& utf16);

private:
    struct Hash {
        std::size_t operator()(const ShortName& n) const;
    };
    std::unordered_set<ShortName, Hash> used;
    std::unordered_map<std::string, std::uint32_t> nextTail;
};

} // namespace fat32names

#endif
