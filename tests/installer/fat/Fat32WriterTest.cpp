// The writer against outside oracles: fsck.fat and mtools read what it
// wrote, and so does our reader.
#include "FatImage.h"
#include "InstallerErrors.h"
#include "PseudoRandom.h"
#include "TempDir.h"
#include "installer/base/InstallerError.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/fat/Fat32Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Builds FAT32 volumes inside image files and checks them from several sides: fsck.fat must find
// nothing, and mtools and the project's own reader must list and return what was put in. A typical
// test makes a FatImage in a TempDir, opens a Fat32Writer on its descriptor and offset, passes a
// parent-first list of items to writeTree, and hands the same list to expectTree. The writer needs
// a fixed order: makeDirectory for a parent, then beginFile, write and endFile, with finish last.
// Refusals are captured through codeOf, which turns a thrown error into an exit code and a message
// to compare.
struct Item {
    std::string path; ///< "a/b/c"; a folder when `isDirectory`
    bool isDirectory;
    std::string content;
};

std::string pseudoRandom(std::size_t size, unsigned seed) { return pseudoRandomBytes(size, seed); }

std::string parentOf(const std::string& path)
{
    // A top-level path has no slash and yields "", the key under which writeTree stores the root;
    // "a/b/c" yields "a/b".
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Without a slash, rfind returns npos and npos + 1 wraps to 0, so the whole path is the leaf.
std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

/// Writes `items` (parents before children) in slices of `slice` bytes.
void writeTree(Fat32Writer& writer, const std::vector<Item>& items, std::size_t slice = 1000)
{
    // Maps folder paths to the writer's handles, seeded with the root under "" so that top-level
    // items find their parent.
    std::map<std::string, Fat32Writer::Dir> dirs{{"", writer.root()}};
    for (const Item& item : items) {
        // at() throws if the parent was not listed earlier, so a wrongly ordered item list fails
        // here instead of landing in the wrong folder.
        Fat32Writer::Dir parent = dirs.at(parentOf(item.path));
        if (item.isDirectory) {
            dirs[item.path] = writer.makeDirectory(parent, leafOf(item.path));
            continue;
        }
        writer.beginFile(parent, leafOf(item.path), item.content.size());
        // The default slice of 1000 is no multiple of 512, so a write can start and end in the
        // middle of a sector: the second one begins 488 bytes into sector 1. An empty file skips
        // the loop and goes straight from beginFile to endFile.
        for (std::size_t at = 0; at < item.content.size(); at += slice)
            writer.write(item.content.data() + at, std::min(slice, item.content.size() - at));
        writer.endFile();
    }
    // Must come before any check of the image, because data is written in the background and may
    // still be pending until then.
    writer.finish();
}

std::string readBack(Fat32Reader& reader, const Fat32Reader::Entry& entry)
{
    std::string out;
    // The reader delivers a file in pieces through the callback; appending them in order restores
    // the content.
    reader.read(entry, [&](const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); });
    return out;
}

void expectClean(const FatImage& image)
{
    std::string output;
    // The output is captured so that a failure shows what fsck.fat complained about, not just a
    // status.
    int status = image.fsck(output);
    EXPECT_EQ(status, 0) << output;
    // A clean run prints its banner and one summary line, nothing else.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

/// How mtools 4.0.32 lists a name: it shows each half of a UTF-16
/// surrogate pair as '_' (and cannot open such a file by name).
std::string mtoolsView(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Matches the lead byte of a four-byte UTF-8 sequence, which is a character that needs a
        // surrogate pair. For 😀 (F0 9F 98 80), F0 & F8 is F0, so two underscores go out; adding 3
        // here and 1 in the loop header steps over the four bytes.
        if ((std::uint8_t(path[i]) & 0xF8) == 0xF0) {
            out += "__";
            i += 3;
        } else {
            out += path[i];
        }
    }
    return out;
}

/// Everything three readers see must be exactly `items`.
void expectTree(const FatImage& image, const std::vector<Item>& items, bool compareWithMtools = true)
{
    // Consistency comes first: if the later comparisons fail too, fsck.fat's report is already in
    // the log above them.
    expectClean(image);
    std::vector<std::string> expected, shownByMtools;
    for (const Item& item : items) {
        // The trailing slash makes a folder and a file of the same path compare as different.
        expected.push_back(item.path + (item.isDirectory ? "/" : ""));
        shownByMtools.push_back(mtoolsView(expected.back()));
    }
    // Readers list entries in on-disk order, which need not match the order of `items`, so the
    // lists are sorted before comparing.
    std::sort(expected.begin(), expected.end());
    std::sort(shownByMtools.begin(), shownByMtools.end());
    if (compareWithMtools) {
        EXPECT_EQ(image.mtoolsPaths(), shownByMtools);
        // Empty files are covered by the listing; one mcopy each would be slow.
        for (const Item& item : items) {
            if (!item.isDirectory && !item.content.empty() && mtoolsView(item.path) == item.path) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from dumping large binary contents
                // into the log, as EXPECT_EQ would.
                EXPECT_TRUE(image.mtoolsRead(item.path) == item.content) << "mtools reads " << item.path;
            }
        }
    }

    // Reads the finished volume from the disk image, independent of what the writer holds in
    // memory.
    Fat32Reader reader(image.fd(), image.offset());
    std::vector<Fat32Reader::Entry> entries = reader.entries();
    std::vector<std::string> seen;
    std::map<std::string, const Item*> byPath;
    for (const Item& item : items)
        byPath[item.path] = &item;
    for (const auto& entry : entries) {
        seen.push_back(entry.path + (entry.isDirectory ? "/" : ""));
        auto found = byPath.find(entry.path);
        // An entry nobody asked for has nothing to compare with; it is not lost, since it is
        // already in `seen` and fails the list comparison at the end.
        if (found == byPath.end())
            continue;
        EXPECT_EQ(entry.isDirectory, found->second->isDirectory) << entry.path;
        if (!entry.isDirectory) {
            EXPECT_EQ(entry.size, found->second->content.size()) << entry.path;
            EXPECT_TRUE(readBack(reader, entry) == found->second->content) << "our reader reads " << entry.path;
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}

std::vector<Item> mixedTree()
{
    // Names cover the ways FAT can store them, and sizes sit around cluster limits. With 512-byte
    // clusters, 512 bytes fill one exactly, 515 spill into a second, and 200 * 1024 + 7 = 204807
    // need 401. The x name is 251 + 4 = 255 characters, the longest allowed.
    std::vector<Item> items = {
        {"UPPER.TXT", false, "upper"},
        {"lower.txt", false, "lower"},
        {"README.txt", false, "upper base, lower extension"},
        {"Mixed.Txt", false, "mixed"},
        {"MAKEFILE", false, "all: ;"},
        {"with space.txt", false, "spaces"},
        {"Grüße aus Köln.txt", false, "non-ASCII letters"},
        {"日本語のファイル.txt", false, "CJK"},
        {"emoji 😀.txt", false, "outside the BMP"},
        {".hidden", false, "leading dot"},
        {"a+b,c;d=e[f].txt", false, "characters only long names hold"},
        {"name.with.many.dots.tar.gz", false, "dots"},
        {std::string(251, 'x') + ".txt", false, "255 characters"},
        {"empty file.bin", false, ""},
        {"one cluster.bin", false, pseudoRandom(512, 1)},
        {"one cluster and three bytes.bin", false, pseudoRandom(515, 2)},
        {"bigger.bin", false, pseudoRandom(200 * 1024 + 7, 3)},
        {"Empty Folder", true, ""},
        {"lowerdir", true, ""},
        {"lowerdir/inside", false, "x"},
        {"EFI", true, ""},
        {"EFI/BOOT", true, ""},
        {"EFI/BOOT/BOOTX64.EFI", false, pseudoRandom(3000, 4)},
        {"sources", true, ""},
        {"sources/install.wim", false, pseudoRandom(70000, 5)},
    };
    std::string deep;
    for (int level = 1; level <= 12; ++level) {
        // Grows "level 1", "level 1/level 2" and so on down to twelve levels. The path is pushed
        // at every step, so a parent precedes its child as writeTree requires.
        deep += (deep.empty() ? "" : "/") + std::string("level ") + std::to_string(level);
        items.push_back({deep, true, ""});
    }
    items.push_back({deep + "/leaf.txt", false, "deep down"});
    items.push_back({deep + "/empty deepest", true, ""});
    return items;
}

} // namespace

TEST(Fat32Writer, WritesATreeThatFsckMtoolsAndTheReaderAgreeOn)
{
    struct {
        const char* name;
        // Where the volume starts, in 512-byte sectors. 2048 is 1 MiB; 9 << 20 is 9437184 sectors
        // or 4.5 GiB, a byte offset that no longer fits in 32 bits.
        std::uint64_t offsetSectors;
    } cases[] = {{"volume at offset 0", 0}, {"partition at 1 MiB", 2048}, {"partition beyond 4 GiB", 9 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FatImage image(dir.path() + "/disk.img", 40, c.offsetSectors);
        Fat32Writer writer(image.fd(), image.offset());
        std::vector<Item> items = mixedTree();
        writeTree(writer, items);
        expectTree(image, items);
    }
}

TEST(Fat32Writer, StoresShortNamesAloneOrWithLongNamesAsWindowsDoes)
{
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 0);
    // Taken before the writer exists and again after it is done, so any stamp it makes must lie
    // between the two.
    std::time_t before = std::time(nullptr);
    {
        Fat32Writer writer(image.fd(), image.offset());
        writeTree(writer, {{"UPPER.TXT", false, ""},
                           {"lower.txt", false, ""},
                           {"README.txt", false, ""},
                           {"Mixed.Txt", false, ""},
                           {"long file name.txt", false, ""},
                           {"LONGFI~1.TXT", false, ""},
                           {"Folder", true, ""}});
    }
    std::time_t after = std::time(nullptr);

    // Read the raw root folder: it starts at cluster 2, right after the FATs.
    unsigned char boot[512];
    image.peekBytes(0, boot, sizeof boot);
    // Multi-byte fields on disk are little-endian, hence the byte-wise assembly. The top byte of
    // fatSectors is widened before its shift by 24, which would otherwise reach the sign bit of an
    // int.
    std::uint32_t reserved = boot[14] | boot[15] << 8;
    std::uint32_t fatSectors = boot[36] | boot[37] << 8 | boot[38] << 16 | std::uint32_t(boot[39]) << 24;
    // Skips the reserved sectors and then the FAT copies. With 32 reserved sectors and two FATs of
    // 600, the root would start at sector 1232, byte 630784. The cast keeps the product in 64
    // bits.
    std::uint64_t rootAt = (reserved + boot[16] * std::uint64_t(fatSectors)) * 512;
    // One sector holds 16 entries of 32 bytes. The seven names take 11: one each for the four
    // stored short, two each for Mixed.Txt and Folder, and three for "long file name.txt", whose
    // 18 characters need two long-name entries of 13.
    unsigned char root[512];
    image.peekBytes(rootAt, root, sizeof root);

    // Rows follow the order in which the items were written. "long file name.txt" gets ~2 although
    // it came first, because LONGFI~1.TXT is a real name in the same folder and must keep its own
    // spelling.
    struct {
        bool longName;
        // Eleven bytes as stored: base padded to eight, extension padded to three, no dot.
        const char* shortName;
        // 0x08 marks a lower-case base and 0x10 a lower-case extension, so lower.txt has 0x18 and
        // README.txt 0x10. Mixed case within one part cannot be expressed this way and needs a
        // long name.
        std::uint8_t caseBits;
    } expected[] = {
        {false, "UPPER   TXT", 0x00}, {false, "LOWER   TXT", 0x18}, {false, "README  TXT", 0x10},
        {true, "MIXED   TXT", 0x00},  {true, "LONGFI~2TXT", 0x00}, {false, "LONGFI~1TXT", 0x00},
        {true, "FOLDER     ", 0x00},
    };
    std::size_t at = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.shortName);
        ASSERT_LT(at, sizeof root);
        bool sawLongName = false;
        // Attribute byte 0x0F marks a long-name entry. These stand directly before the short entry
        // they belong to, so skipping them leaves `at` on the short one.
        while (root[at + 11] == 0x0F) {
            sawLongName = true;
            at += 32;
        }
        EXPECT_EQ(sawLongName, e.longName);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(root + at), 11), e.shortName);
        EXPECT_EQ(root[at + 12], e.caseBits);

        // The modification stamp is local time, to the two seconds FAT keeps.
        std::uint16_t time = root[at + 22] | root[at + 23] << 8, date = root[at + 24] | root[at + 25] << 8;
        std::tm stamp{};
        // FAT counts years from 1980 and tm from 1900, hence 80: a stored 44 becomes 124, the year
        // 2024. Months start at 1 on disk and at 0 in tm.
        stamp.tm_year = (date >> 9) + 80;
        stamp.tm_mon = (date >> 5 & 15) - 1;
        stamp.tm_mday = date & 31;
        stamp.tm_hour = time >> 11;
        stamp.tm_min = time >> 5 & 63;
        stamp.tm_sec = (time & 31) * 2;
        // Lets mktime work out whether daylight saving applies; 0 would move the result by an hour
        // in summer.
        stamp.tm_isdst = -1;
        std::time_t written = std::mktime(&stamp);
        // An odd second is stored rounded down, 31 as 30, so a correct stamp may lie slightly
        // before `before`.
        EXPECT_GE(written, before - 2);
        EXPECT_LE(written, after);
        at += 32;
    }
    EXPECT_EQ(root[at], 0) << "the folder ends after its entries";

    // mtools shows the case the names were given in.
    std::string listing = image.mdir("");
    for (const char* shown : {"lower    txt", "README   txt", "UPPER    TXT", "Mixed.Txt", "long file name.txt"})
        EXPECT_NE(listing.find(shown), std::string::npos) << shown << " in\n" << listing;
    expectClean(image);
}

TEST(Fat32Writer, GivesAThousandLongNamesWithACommonPrefixDistinctShortNames)
{
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 2048);
    std::vector<Item> items = {{"prefixed", true, ""}};
    // Names of 28 to 30 characters take three long-name entries and a short one, so the folder
    // holds some 4000 entries and spreads over many clusters. Every hundredth file has content,
    // which limits the slow mtools reads in expectTree to ten.
    for (int i = 0; i < 1000; ++i)
        items.push_back({"prefixed/Common Prefix 20 chars " + std::to_string(i) + ".txt", false,
                         i % 100 == 0 ? std::to_string(i) : ""});
    Fat32Writer writer(image.fd(), image.offset());
    writeTree(writer, items);
    // fsck.fat reports duplicate short names in a folder.
    expectTree(image, items);
}

TEST(Fat32Writer, SpreadsAFullRootOverSeveralClusters)
{
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 2048);
    // Names of 29 to 31 characters need three long-name entries plus the short one: 150 items make
    // 600 entries, or 19200 bytes, so the root grows from one cluster to 38. Every third item is a
    // folder.
    std::vector<Item> items;
    // 512-byte clusters hold 16 entries; each of these names takes three.
    for (int i = 0; i < 150; ++i)
        items.push_back({"root entry with a long name " + std::to_string(i), i % 3 == 0, ""});
    Fat32Writer writer(image.fd(), image.offset());
    writeTree(writer, items);
    expectTree(image, items);
}

TEST(Fat32Writer, FillsTheVolumeExactlyAndRefusesOneClusterMore)
{
    // The root's first cluster already exists, so a single file can use up the free space exactly.
    // The other cases ask for one more cluster in different ways: file data, a new folder, or a
    // growing root.
    struct Case {
        const char* name;
        std::uint64_t extraBytes; ///< beyond what is free, for the big file
        int emptyRootFiles;       ///< that push the root into a second cluster
        bool folderAfter;         ///< a folder needs a cluster of its own
        ExitCode expected;
    } cases[] = {
        {"exact fit", 0, 0, false, ExitCode::Success},
        {"one byte more", 1, 0, false, ExitCode::TargetTooSmall},
        {"a folder after the volume is full", 0, 0, true, ExitCode::TargetTooSmall},
        {"a root that outgrows its cluster when full", 0, 20, false, ExitCode::TargetTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FatImage image(dir.path() + "/disk.img", 40, 2048);
        Fat32Writer writer(image.fd(), image.offset());
        // Read before anything is added, so it is the room left for file data and further folders.
        std::uint64_t free = writer.freeBytes();
        std::string content = pseudoRandom(std::size_t(free + c.extraBytes), 7);
        std::string message;
        ExitCode code = codeOf(
            [&] {
                // An upper-case 8.3 name takes a single entry, so adding the file does not make
                // the root grow.
                writer.beginFile(writer.root(), "FILL.BIN", content.size());
                writer.write(content.data(), content.size());
                writer.endFile();
                EXPECT_EQ(writer.freeBytes(), 0u);
                if (c.folderAfter)
                    writer.makeDirectory(writer.root(), "late");
                // Empty files need no clusters of their own, but these 20 and FILL.BIN make 21
                // entries, and a 512-byte root cluster holds 16.
                for (int i = 0; i < c.emptyRootFiles; ++i) {
                    writer.beginFile(writer.root(), "E" + std::to_string(i), 0);
                    writer.endFile();
                }
                // Kept inside the guarded call, so that a shortage noticed while the folders are
                // written out counts as well.
                writer.finish();
            },
            &message);
        EXPECT_EQ(code, c.expected) << message;
        if (c.expected == ExitCode::Success)
            expectTree(image, {{"FILL.BIN", false, content}});
        else
            EXPECT_NE(message.find("needs"), std::string::npos) << message;
    }
}

TEST(Fat32Writer, RefusesFilesOfFourGibibytesButNotOneByteLess)
{
    // FAT32 stores a size in 32 bits, so 4294967295 is the largest. The size with 12345 added
    // would be cut down to 12345 in 32 bits and seem to fit, so it shows that the check works on
    // the full value.
    struct {
        std::uint64_t size;
        ExitCode expected;
    } cases[] = {
        {4ull << 30, ExitCode::BadSource},
        {(4ull << 30) + 12345, ExitCode::BadSource},
        {(4ull << 30) - 1, ExitCode::TargetTooSmall}, // allowed by FAT32, too big for this image
    };
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 0);
    // One writer and one name serve all cases, so a refused beginFile must leave no trace. If
    // "install.wim" stayed registered, the last case would fail as a duplicate with BadSource
    // instead of TargetTooSmall.
    Fat32Writer writer(image.fd(), image.offset());
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(codeOf([&] { writer.beginFile(writer.root(), "install.wim", c.size); }, &message), c.expected)
            << c.size << ": " << message;
    }
}

TEST(Fat32Writer, RefusesNamesFatCannotHold)
{
    struct {
        const char* why;
        std::string name;
    } cases[] = {
        {"empty", ""},
        {"dot", "."},
        {"dot dot", ".."},
        {"quote", "a\"b"},
        {"star", "a*b"},
        {"slash", "a/b"},
        {"colon", "c:"},
        {"less than", "a<b"},
        {"greater than", "a>b"},
        {"question mark", "what?"},
        {"backslash", "a\\b"},
        {"bar", "a|b"},
        {"control character", "tab\there"},
        {"DEL", "a\x7f"},
        {"trailing dot", "name."},
        {"trailing space", "name "},
        {"256 characters", std::string(256, 'n')},
        {"bad UTF-8", "caf\xe9"},
        {"UTF-8 surrogate", "\xed\xa0\x80"},
    };
    // A single writer takes all the bad names in turn, which works only if a refusal leaves it
    // ready for the next call.
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 0);
    Fat32Writer writer(image.fd(), image.offset());
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(codeOf([&] { writer.beginFile(writer.root(), c.name, 1); }, &message), ExitCode::BadSource)
            << c.why;
        // Folders must obey the same naming rules as files. The message is not captured here, so
        // the check below looks at the one from beginFile.
        EXPECT_EQ(codeOf([&] { writer.makeDirectory(writer.root(), c.name); }), ExitCode::BadSource) << c.why;
        EXPECT_NE(message.find("cannot hold"), std::string::npos) << c.why << ": " << message;
    }
    // 255 units are fine, counted in UTF-16: 127 two-unit characters and one more.
    std::string astral;
    for (int i = 0; i < 127; ++i)
        astral += "😀";
    // 127 * 2 + 1 = 255 units pass although the name is 509 bytes of UTF-8, so a limit counted in
    // bytes would wrongly refuse it. One more letter makes 256 and is refused.
    EXPECT_EQ(codeOf([&] { writer.makeDirectory(writer.root(), astral + "a"); }), ExitCode::Success);
    EXPECT_EQ(codeOf([&] { writer.makeDirectory(writer.root(), astral + "ab"); }), ExitCode::BadSource);
}

// Names are compared without regard to case, also outside ASCII, because FAT treats such spellings
// as the same name. A folder may be requested again in the same spelling, and then the existing
// handle comes back.
TEST(Fat32Writer, RefusesNamesThatDifferOnlyInCaseButReusesAFolder)
{
    struct {
        const char* name;
        bool firstIsFolder;
        std::string first;
        bool secondIsFolder;
        std::string second;
        ExitCode expected;
    } cases[] = {
        {"files, ASCII", false, "Readme.txt", false, "README.TXT", ExitCode::BadSource},
        {"files, non-ASCII", false, "ÄRGER.txt", false, "ärger.txt", ExitCode::BadSource},
        {"folders", true, "Boot", true, "boot", ExitCode::BadSource},
        {"folder then file", true, "efi", false, "EFI", ExitCode::BadSource},
        {"same file twice", false, "a.txt", false, "a.txt", ExitCode::BadSource},
        {"file then folder of the same name", false, "same", true, "same", ExitCode::BadSource},
        {"same folder twice", true, "sources", true, "sources", ExitCode::Success},
        {"different names", false, "one", false, "two", ExitCode::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FatImage image(dir.path() + "/disk.img", 40, 0);
        Fat32Writer writer(image.fd(), image.offset());
        // Files have no handle, so 0 stands in for one; the handles are compared only where the
        // first item is a folder.
        auto add = [&](bool folder, const std::string& name) -> Fat32Writer::Dir {
            if (folder)
                return writer.makeDirectory(writer.root(), name);
            writer.beginFile(writer.root(), name, 0);
            writer.endFile();
            return 0;
        };
        // Runs outside codeOf, so a refusal of the first name counts as an unexpected exception
        // and not as the expected result.
        Fat32Writer::Dir first = add(c.firstIsFolder, c.first);
        Fat32Writer::Dir second = 0;
        std::string message;
        EXPECT_EQ(codeOf([&] { second = add(c.secondIsFolder, c.second); }, &message), c.expected) << message;
        // Equal handles show that the second call found the existing folder and did not make
        // another.
        if (c.expected == ExitCode::Success && c.firstIsFolder) {
            EXPECT_EQ(first, second);
        }
        if (c.expected == ExitCode::BadSource) {
            // The message has to quote the name as it was asked for the second time, so the user
            // can tell which spelling clashed.
            EXPECT_NE(message.find(c.second), std::string::npos) << message;
        }
    }
}

TEST(Fat32Writer, RefusesWritesThatDoNotMatchTheAnnouncedSize)
{
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 0);
    Fat32Writer writer(image.fd(), image.offset());
    char data[100] = {};
    std::string message;
    writer.beginFile(writer.root(), "short.bin", 99);
    writer.write(data, 50);
    // 50 + 50 = 100 exceeds the announced 99, so the second half is refused as a whole.
    EXPECT_EQ(codeOf([&] { writer.write(data, 50); }, &message), ExitCode::WriteError);
    EXPECT_NE(message.find("short.bin got more"), std::string::npos) << message;
    // The refused bytes must not have been counted: 50 + 40 = 90 still fits, and endFile then
    // reports 90 of 99.
    writer.write(data, 40);
    EXPECT_EQ(codeOf([&] { writer.endFile(); }, &message), ExitCode::WriteError);
    EXPECT_NE(message.find("90 of its 99"), std::string::npos) << message;
}

TEST(Fat32Writer, NamesTheFileAndTheSystemErrorWhenAWriteFails)
{
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 0);
    // A second, read-only descriptor for the same image: the writer can read the file system
    // through it, but a write fails with EBADF.
    int readOnly = ::open(image.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    Fat32Writer writer(readOnly, 0);
    // Outside codeOf, so opening the volume, making the folder and announcing the file must all
    // work without a successful disk write.
    writer.beginFile(writer.makeDirectory(writer.root(), "dir"), "data.bin", 10);
    std::string message;
    // Data is written in the background: the error comes by finish() at the latest.
    EXPECT_EQ(codeOf(
                  [&] {
                      writer.write("0123456789", 10);
                      writer.endFile();
                      writer.finish();
                  },
                  &message),
              ExitCode::WriteError);
    // The full path inside the volume is expected, though the writer was given only the folder's
    // handle and a leaf name.
    EXPECT_NE(message.find("Writing dir/data.bin failed"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EBADF)), std::string::npos) << message;
    ::close(readOnly);
}

TEST(Fat32Writer, HeldBackNamesAppearOnlyAtReveal)
{
    // A loader stored as the medium names it (an 8.3 name in lower case, one
    // entry), one that needs a long name, and a plain file beside them.
    TempDir dir;
    FatImage image(dir.path() + "/disk.img", 40, 2048);
    const std::vector<Item> final = {{"efi", true, ""},
                                     {"efi/boot", true, ""},
                                     {"efi/boot/bootx64.efi", false, pseudoRandom(70000, 1)},
                                     {"efi/boot/BootAA64.efi", false, pseudoRandom(3000, 2)},
                                     {"efi/boot/readme.txt", false, "plain"}};
    Fat32Writer writer(image.fd(), image.offset());
    // Folders are made by hand, not through writeTree, because the loaders need the extra naming
    // argument of beginFile.
    Fat32Writer::Dir efi = writer.makeDirectory(writer.root(), "efi");
    Fat32Writer::Dir boot = writer.makeDirectory(efi, "boot");
    std::vector<std::string> stored;
    // Starts at 2 because the first two items are the folders made above.
    for (std::size_t i = 2; i < final.size(); ++i) {
        bool loader = final[i].path.find(".efi") != std::string::npos;
        // beginFile returns the name it stored: the placeholder for a held-back file, and
        // otherwise the given name.
        stored.push_back(writer.beginFile(boot, leafOf(final[i].path), final[i].content.size(),
                                          loader ? Fat32Writer::Naming::HeldBack : Fat32Writer::Naming::Final));
        writer.write(final[i].content.data(), final[i].content.size());
        writer.endFile();
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"UNFINI~1.QLN", "UNFINI~2.QLN", "readme.txt"}));
    writer.finish();

    // Before: a clean volume where the loaders lie under their placeholders.
    std::vector<Item> before = final;
    before[2].path = "efi/boot/UNFINI~1.QLN";
    before[3].path = "efi/boot/UNFINI~2.QLN";
    expectTree(image, before);
    // Fatal if it fails, since the next lines index into the list.
    ASSERT_EQ(writer.heldNames().size(), 2u);
    EXPECT_EQ(writer.heldNames()[1].placeholderPath, "efi/boot/UNFINI~2.QLN");
    EXPECT_EQ(writer.heldNames()[1].finalPath, "efi/boot/BootAA64.efi");

    // Called after finish, on a volume that is already complete. Contents are compared again
    // afterwards, so a rename must not disturb the data.
    writer.reveal();
    expectTree(image, final);
    EXPECT_THROW(writer.reveal(), InstallerError) << "a second reveal";
}

TEST(Fat32Writer, RefusesAnythingButAFreshFat32FileSystem)
{
    struct {
        const char* name;
        const char* mkfs; ///< "" leaves the image blank
        bool writeTwice;
    } cases[] = {
        {"blank image", "", false},
        {"FAT16", "mkfs.fat -F 16", false},
        {"FAT32 already written to", "mkfs.fat -F 32 -s 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.path() + "/disk.img";
        // An empty mkfs string stops after truncate and leaves zeros. One sector per cluster is
        // needed for FAT32 at this size: 40 MiB gives nearly 81920 clusters of 512 bytes, while
        // 1024-byte clusters would fall below the 65525 that FAT32 requires.
        runCommand("truncate -s 40M " + shellQuote(path) + (*c.mkfs ? " && " + std::string(c.mkfs) + " " + shellQuote(path) + " >/dev/null 2>&1" : ""));
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Leaves a valid FAT32 volume that is merely no longer empty, so the refusal cannot come
        // from a damaged file system.
        if (c.writeTwice) {
            Fat32Writer first(fd, 0);
            first.makeDirectory(first.root(), "x");
            first.finish();
        }
        std::string message;
        // Constructing the writer is enough to be refused; no file or folder has to be added
        // first.
        EXPECT_EQ(codeOf([&] { Fat32Writer writer(fd, 0); }, &message), ExitCode::WriteError);
        EXPECT_NE(message.find("FAT32"), std::string::npos) << message;
        ::close(fd);
    }
}

TEST(Fat32Writer, KeepsTheVolumeLabel)
{
    struct {
        const char* mkfsOptions;
        const char* label;
        const char* mdirLine;
    } cases[] = {
        {"-s 1 -n CCCOMA_X64", "CCCOMA_X64", "Volume in drive : is CCCOMA_X64"},
        {"-s 1", "", "Volume in drive : has no label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mkfsOptions);
        TempDir dir;
        FatImage image(dir.path() + "/disk.img", 40, 2048, c.mkfsOptions);
        Fat32Writer writer(image.fd(), image.offset());
        writeTree(writer, {{"setup.exe", false, "MZ"}});
        EXPECT_NE(image.mdir("").find(c.mdirLine), std::string::npos) << image.mdir("");
        Fat32Reader reader(image.fd(), image.offset());
        // A volume without a label reads back as an empty string, not as mtools' "has no label"
        // text.
        EXPECT_EQ(reader.volumeLabel(), c.label);
        // The label may not show up as a file: the expected tree holds setup.exe alone, and an
        // extra path would break the comparison.
        expectTree(image, {{"setup.exe", false, "MZ"}});
    }
}

TEST(Fat32Writer, ReportsClusterSizesForPlanning)
{
    TempDir dir;
    // Eight sectors make a 4096-byte cluster. FAT32 needs at least 65525 clusters, about 256 MiB
    // at that size, hence a larger image than in the other tests.
    FatImage image(dir.path() + "/disk.img", 300, 2048, "-s 8");
    Fat32Writer writer(image.fd(), image.offset());
    EXPECT_EQ(writer.bytesPerCluster(), 4096u);
    struct {
        // Sizes round up to whole clusters: 4097 takes two, or 8192 bytes, and an empty file takes
        // none.
        std::uint64_t size, onDisk;
    } cases[] = {{0, 0}, {1, 4096}, {4096, 4096}, {4097, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(writer.clusterBytes(c.size), c.onDisk) << c.size;
    std::uint64_t before = writer.freeBytes();
    writer.beginFile(writer.root(), "a", 4097);
    // beginFile alone claims the space. Nothing has been written yet, and the two clusters for
    // 4097 bytes are already gone from the free count.
    EXPECT_EQ(before - writer.freeBytes(), 8192u);
}
