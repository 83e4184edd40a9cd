// Short names and aliases: the rules Windows uses, and no quadratic probing.
#include "installer/base/InstallerError.h"
#include "installer/fat/Fat32Names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace fat32names;

namespace {

// A literal that fails to convert is reported here, but the test carries on with whatever out then
// holds.
std::u16string utf16(const std::string& s)
{
    std::u16string out;
    EXPECT_TRUE(toUtf16(s, out)) << s;
    return out;
}

// Keeps the padding blanks, so expected names must be written as all 11 characters: eight of base,
// three of extension, no dot.
std::string text(const ShortName& n) { return std::string(n.data(), n.size()); }

} // namespace

// needsLongName and exact are separate answers. "Boot" fits a short entry once uppercased, so it
// is exact, but one case bit covers the whole base and can't describe mixed case, so it needs a
// long name as well.
TEST(Fat32Names, ClassifiesNamesAsShortLongOrCaseBits)
{
    struct {
        const char* name;
        bool needsLongName;
        bool exact;
        const char* shortName; ///< when exact
        std::uint8_t caseBits;
    } cases[] = {
        {"BOOTMGR", false, true, "BOOTMGR    ", 0},
        {"SETUP.EXE", false, true, "SETUP   EXE", 0},
        {"setup.exe", false, true, "SETUP   EXE", lowerBase | lowerExtension},
        {"README.txt", false, true, "README  TXT", lowerExtension},
        {"readme.TXT", false, true, "README  TXT", lowerBase},
        {"efi", false, true, "EFI        ", lowerBase},
        {"Boot", true, true, "BOOT       ", 0},
        {"SETUP.Exe", true, true, "SETUP   EXE", 0},
        {"A1_$~!.{}", false, true, "A1_$~!  {} ", 0},
        {"x1.c", false, true, "X1      C  ", lowerBase | lowerExtension},
        {"12345678.123", false, true, "12345678123", 0},
        {"123456789.txt", true, false, "", 0},
        {"name.html", true, false, "", 0},
        {"a.b.c", true, false, "", 0},
        {".hidden", true, false, "", 0},
        {"with space", true, false, "", 0},
        {"a+b", true, false, "", 0},
        {"Ärger", true, false, "", 0},
    };
    for (const auto& c : cases) {
        Stored s = classify(utf16(c.name));
        EXPECT_EQ(s.needsLongName, c.needsLongName) << c.name;
        EXPECT_EQ(s.exact, c.exact) << c.name;
        // Rows that aren't exact carry only fillers for the short name and case bits, so those are
        // not compared.
        if (c.exact) {
            EXPECT_EQ(text(s.shortName), c.shortName) << c.name;
            EXPECT_EQ(s.caseBits, c.caseBits) << c.name;
            // What a reader shows from the short entry alone: the name itself
            // unless a long name must keep its case.
            std::string shown = displayShortName(reinterpret_cast<const unsigned char*>(s.shortName.data()), s.caseBits);
            // With both bits set, "SETUP   EXE" shows as setup.exe again; "Boot" has no bits and
            // shows as BOOT, which is why its long name must be stored.
            if (!c.needsLongName)
                EXPECT_EQ(shown, c.name);
            else
                EXPECT_NE(shown, c.name);
        }
    }
}

// Row order matters because the aliases pile up in one table. The second name differs from the
// first only in case and gets ~2; the third has the same stem but extension HTM, so its tail
// starts at ~1 again.
TEST(Fat32Names, MakesAliasesFromTheBasisAsWindowsDoes)
{
    struct {
        const char* name;
        const char* alias;
    } cases[] = {
        {"long file name.txt", "LONGFI~1TXT"},
        {"Long File Name.txt", "LONGFI~2TXT"},
        {"long file name.html", "LONGFI~1HTM"},
        {".hidden", "HIDDEN~1   "},
        {"a+b,c.txt", "A_B_C~1 TXT"},
        {"Ärger.txt", "_RGER~1 TXT"},
        {"😀.txt", "_~1     TXT"},
        {"a.b.c.tar.gz", "ABCTAR~1GZ "},
        {"  spaced  out .doc", "SPACED~1DOC"},
        {"Boot", "BOOT~1     "},
    };
    ShortNameTable table;
    for (const auto& c : cases)
        EXPECT_EQ(text(table.alias(utf16(c.name))), c.alias) << c.name;
}

TEST(Fat32Names, GrowsTheTailAndSkipsNamesAlreadyTaken)
{
    // ~3 is occupied before any alias is made, so the generator has to step over a name it didn't
    // hand out itself.
    ShortNameTable table;
    ShortName taken;
    std::memcpy(taken.data(), "COMMON~3TXT", 11);
    EXPECT_TRUE(table.take(taken));
    EXPECT_FALSE(table.take(taken));
    std::vector<std::string> aliases;
    for (int i = 0; i < 120; ++i)
        aliases.push_back(text(table.alias(utf16("common prefix " + std::to_string(i) + ".txt"))));
    EXPECT_EQ(aliases[0], "COMMON~1TXT");
    EXPECT_EQ(aliases[1], "COMMON~2TXT");
    // From here on the tail is the index plus 2, since ~3 was skipped: index 7 gives ~9, index 8
    // gives ~10, index 98 gives ~100. Each extra digit takes one letter off the stem, keeping the
    // base at eight characters.
    EXPECT_EQ(aliases[2], "COMMON~4TXT");
    EXPECT_EQ(aliases[7], "COMMON~9TXT");
    EXPECT_EQ(aliases[8], "COMMO~10TXT");
    EXPECT_EQ(aliases[97], "COMMO~99TXT");
    EXPECT_EQ(aliases[98], "COMM~100TXT");
    EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), aliases.size());

    // Different bases that cut to the same stem share its tails.
    ShortNameTable shared;
    // Only uniqueness is required here, not particular tails.
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        // The letter wraps after 26 names, but the number keeps them distinct: 0 gives ABCDEFA0X
        // and 26 gives ABCDEFA26X.
        std::string name = "ABCDEF" + std::string(1, char('A' + i % 26)) + std::to_string(i) + "X.txt";
        EXPECT_TRUE(seen.insert(text(shared.alias(utf16(name)))).second) << name;
    }
}

TEST(Fat32Names, ChecksTheNameAndItsEncoding)
{
    std::u16string out;
    struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"Grüße", true},
        {"😀", true},
        {"\xc0\xaf", false},        // overlong '/'
        {"\xed\xa0\x80", false},    // a surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xe2\x82", false},        // cut short
        {"\x80", false},            // a lone continuation byte
    };
    // whyInvalid returns the reason as text, so an empty result means the name is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(whyInvalid(c.name, out).empty(), c.valid) << c.name;
    ASSERT_TRUE(toUtf16("😀", out));
    // The character lies beyond U+FFFF and so takes a surrogate pair, two UTF-16 units; toUtf8
    // must join them again.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(toUtf8(out), "😀");
}

TEST(Fat32Names, ComparesWithoutCaseBeyondAscii)
{
    EXPECT_EQ(caseKey(utf16("Readme.TXT")), caseKey(utf16("README.txt")));
    EXPECT_EQ(caseKey(utf16("ärger")), caseKey(utf16("ÄRGER")));
    EXPECT_EQ(caseKey(utf16("σ")), caseKey(utf16("Σ")));
    // Guards against a key that would make all names equal.
    EXPECT_NE(caseKey(utf16("a")), caseKey(utf16("b")));
}
