/*
 * Converts and classifies file names for a FAT volume: between UTF-8 and UTF-16, into 8.3 short
 * names, and back into readable text. A new name is meant to pass whyInvalid first, which also
 * hands back its UTF-16 form. classify then decides whether the short entry alone can hold it, and
 * for names that are not 8.3 ShortNameTable::alias makes up a short name. The conversions keep no
 * state; a ShortNameTable remembers the names used in one folder, so it must see the names of that
 * folder and no others.
 */
#include "installer/fat/Fat32Names.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace fat32names {

namespace {

// Writes one code point in one to four bytes, six payload bits in each byte after the first.
// U+00E9 takes the second branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give
// 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::vector<char32_t> codePoints(const std::u16string& s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++i steps over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

// Characters a short name may hold besides letters and digits (no blank:
// a name with a blank keeps it in its long name).
bool shortNameSymbol(char16_t c)
{
    // strchr also finds the terminating zero of its string, so without the first test a zero unit
    // would count as a symbol.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", int(c)) != nullptr;
}

bool isLower(char16_t c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char16_t c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
char upper(char16_t c) { return isLower(c) ? char(c - 'a' + 'A') : char(c); }

// Windows compares names by their upper-case form; C.UTF-8 gives the
// Unicode case mapping whatever locale the program runs in.
locale_t upperCaseLocale()
{
    // Created once, on first use, and kept for the life of the program. It is null when the system
    // lacks this locale; caseKey then folds ASCII letters only.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return loc;
}

} // namespace

// The lead byte sets how many bytes follow and the smallest value that length may encode. On
// failure `out` keeps what was decoded up to the bad sequence.
bool toUtf16(const std::string& utf8, std::u16string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t c = *p;
        int extra;
        char32_t minimum;
        if (c < 0x80) {
            extra = 0;
            minimum = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            c &= 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            c &= 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            c &= 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        ++p;
        // Checked before the loop, so that a sequence cut off at the end of the string is not read
        // past it.
        if (end - p < extra)
            return false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            c = c << 6 | (*p & 0x3F);
        }
        // Rejects overlong forms, values beyond Unicode and encoded surrogates. The bytes C0 AF
        // decode to 0x2F, below the minimum 0x80 for two bytes, so a '/' cannot slip in that way.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return true;
}

std::string toUtf8(const std::u16string& utf16)
{
    std::string out;
    for (char32_t c : codePoints(utf16))
        appendUtf8(out, c);
    return out;
}

// `utf16` is an output too: when the result is empty it holds the whole converted name. The tests
// for emptiness come before back(), which needs at least one unit.
std::string whyInvalid(const std::string& utf8, std::u16string& utf16)
{
    if (!toUtf16(utf8, utf16)) {
        // TRANSLATORS: this and the next phrases are the {reason} of "FAT32 cannot hold the name of {file}: {reason}."
        return tr("it is not valid UTF-8");
    }
    if (utf16.empty())
        return tr("it is empty");
    if (utf16 == u"." || utf16 == u"..")
        return tr("it is reserved");
    for (char16_t c : utf16) {
        if (c < 0x20 || c == 0x7F)
            return tr("it holds a control character");
        // Zero was already refused as a control character, so strchr cannot match its terminator
        // here.
        if (c < 0x80 && std::strchr("\"*/:<>?\\|", int(c)))
            // TRANSLATORS: {character} is one of " * / : < > ? \ |
            return fill(tr("it holds the character {character}, which FAT does not allow"),
                        {{"character", std::string(1, char(c))}});
    }
    if (utf16.back() == u'.' || utf16.back() == u' ')
        return tr("it ends with a dot or a space");
    if (utf16.size() > 255)
        return tr("it is longer than 255 characters (UTF-16 units)");
    return "";
}

// Folds code point by code point, so characters outside the 16-bit range are mapped as well. The
// key is for comparing only; the name to store stays as it was.
std::string caseKey(const std::u16string& utf16)
{
    std::string out;
    locale_t loc = upperCaseLocale();
    for (char32_t c : codePoints(utf16)) {
        if (c < 0x80)
            c = char32_t(upper(char16_t(c)));
        else if (loc != nullptr)
            c = char32_t(towupper_l(wint_t(c), loc));
        appendUtf8(out, c);
    }
    return out;
}

// The early returns leave needsLongName true and exact false. A return from inside the loop can
// leave shortName partly filled, so it counts only when exact is true.
Stored classify(const std::u16string& name)
{
    Stored s;
    std::size_t dot = name.find(u'.');
    std::size_t baseLength = dot == std::u16string::npos ? name.size() : dot;
    std::size_t extLength = dot == std::u16string::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3 ||
        (dot != std::u16string::npos && name.find(u'.', dot + 1) != std::u16string::npos))
        return s;
    bool lower[2] = {false, false}, upperSeen[2] = {false, false};
    s.shortName.fill(' ');
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dot)
            continue;
        char16_t c = name[i];
        if (!(isLower(c) || isUpper(c) || isDigit(c) || shortNameSymbol(c)))
            return s;
        int part = i < baseLength ? 0 : 1;
        lower[part] = lower[part] || isLower(c);
        upperSeen[part] = upperSeen[part] || isUpper(c);
        // The extension starts at byte 8 wherever the dot was: in "readme.txt" the dot is at 6, so
        // the first 't', at 7, goes to 8 + (7 - 6 - 1) = 8.
        s.shortName[part == 0 ? i : 8 + (i - dot - 1)] = upper(c);
    }
    s.exact = true;
    if (lower[0] && upperSeen[0]) // mixed case in a part: only a long name keeps it
        return s;
    if (lower[1] && upperSeen[1])
        return s;
    s.needsLongName = false;
    // "README.txt" sets only lowerExtension and needs no long name, while "ReadMe.txt" has already
    // returned above with exact set and needsLongName still true.
    s.caseBits = std::uint8_t((lower[0] ? lowerBase : 0) | (lower[1] ? lowerExtension : 0));
    return s;
}

std::string displayShortName(const unsigned char* name11, std::uint8_t caseBits)
{
    auto part = [](const unsigned char* p, std::size_t n, bool lowerCase) {
        while (n > 0 && p[n - 1] == ' ')
            --n;
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char c = p[i];
            if (lowerCase && c >= 'A' && c <= 'Z')
                c = std::uint8_t(c - 'A' + 'a');
            // Bytes above 127 depend on a code page; this writer never stores
            // them, so show them as Latin-1.
            appendUtf8(out, c);
        }
        return out;
    };
    unsigned char name[11];
    std::memcpy(name, name11, 11);
    // A real first byte of 0xE5 would mark the entry as deleted, so FAT stores it as 0x05; this
    // turns it back.
    if (name[0] == 0x05)
        name[0] = 0xE5;
    std::string base = part(name, 8, caseBits & lowerBase);
    std::string ext = part(name + 8, 3, caseBits & lowerExtension);
    return ext.empty() ? base : base + "." + ext;
}

std::uint8_t checksum(const unsigned char* name11)
{
    std::uint8_t sum = 0;
    // Rotates the 8-bit sum right by one, then adds the next byte modulo 256. Long-name entries
    // store this value, so a reader can tell whether they belong to the short entry after them.
    for (int i = 0; i < 11; ++i)
        sum = std::uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

std::size_t ShortNameTable::Hash::operator()(const ShortName& n) const
{
    std::size_t h = 1469598103934665603ull;
    // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
    for (char c : n)
        h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    return h;
}

// Names that are stored as they are should be taken before aliases are made: alias avoids only
// what is already in the table.
bool ShortNameTable::take(const ShortName& name) { return used.insert(name).second; }

// For "My.Long File.html" the base becomes "MYLONGFI" and the extension "HTM", so the first alias
// tried is "MYLONG~1.HTM". The returned name is already marked as used.
ShortName ShortNameTable::alias(const std::u16string& name)
{
    // The basis as Windows makes it: blanks dropped, leading dots dropped,
    // the extension after the last dot, characters a short name cannot hold
    // turned into '_'.
    std::u16string kept;
    for (char16_t c : name)
        if (c != u' ')
            kept += c;
    std::size_t start = kept.find_first_not_of(u'.');
    kept = start == std::u16string::npos ? std::u16string() : kept.substr(start);
    std::size_t lastDot = kept.rfind(u'.');
    auto convert = [](const std::u16string& s, std::size_t limit, bool dropDots) {
        std::string out;
        for (std::size_t i = 0; i < s.size() && out.size() < limit; ++i) {
            char16_t c = s[i];
            if (c == u'.' && dropDots)
                continue;
            if (c >= 0xDC00 && c < 0xE000) // second half of a pair: already one '_'
                continue;
            if (isLower(c) || isUpper(c) || isDigit(c) || shortNameSymbol(c))
                out += upper(c);
            else
                out += '_';
        }
        return out;
    };
    std::string base = convert(lastDot == std::u16string::npos ? kept : kept.substr(0, lastDot), 8, true);
    std::string ext = lastDot == std::u16string::npos ? std::string() : convert(kept.substr(lastDot + 1), 3, false);
    if (base.empty())
        base = "_";

    ShortName candidate;
    std::uint32_t first = 1;
    // The stem shrinks as the tail grows, so stem, '~' and digits fit in 8 characters: 6 + 1 + 1
    // with one digit, 1 + 1 + 6 with six.
    for (std::size_t digits = 1; digits <= 6; ++digits, first *= 10) {
        std::string stem = base.substr(0, 7 - digits);
        std::string key = stem + char('0' + digits) + ext;
        // The counter starts at 1, 10, 100 and so on, and is held by reference, so the increment
        // below is kept for the next call. It moves on even when the candidate is taken, and that
        // tail is not tried again.
        std::uint32_t& next = nextTail.try_emplace(key, first).first->second;
        for (; next < first * 10; ) {
            std::string shortBase = stem + "~" + std::to_string(next++);
            candidate.fill(' ');
            std::memcpy(candidate.data(), shortBase.data(), shortBase.size());
            std::memcpy(candidate.data() + 8, ext.data(), ext.size());
            if (take(candidate))
                return candidate;
        }
    }
    // Six-digit tails run out only far beyond the 65536 entries a folder can hold.
    fail(ExitCode::BadSource, fill(tr("Too many names like {name} in one folder."), {{"name", toUtf8(name)}}));
}

// Counts without converting: each byte that is not a continuation byte starts a character, and a
// four-byte lead counts twice. The input must be valid UTF-8.
std::size_t utf16Length(const std::string& utf8)
{
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xc0) != 0x80)
            ++units;
        if ((c & 0xf8) == 0xf0)
            ++units; // a surrogate pair
    }
    return units;
}

std::uint64_t entrySlots(const std::string& name)
{
    std::u16string name16;
    toUtf16(name, name16);
    // "install-notes.txt" has 17 units and a base too long for 8.3, so it takes (17 + 12) / 13 = 2
    // long-name entries plus the short one, 3 in all.
    return classify(name16).needsLongName ? 1 + longNameEntries(name16.size()) : 1;
}

} // namespace fat32names
