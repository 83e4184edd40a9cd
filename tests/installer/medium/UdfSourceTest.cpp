#include "SourceTestSupport.h"
#include "TempDir.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/medium/UdfSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

namespace {

/// Fixture ISOs, built once per process and variant.
const std::string& fixtureIso(const std::string& variant)
{
    static TempDir dir;
    static std::map<std::string, std::string> built;
    auto it = built.find(variant);
    if (it == built.end()) {
        std::string iso = dir.path() + "/" + variant + ".iso";
        makeWindowsIso(iso, "--print-tree --variant " + variant);
        it = built.emplace(variant, iso).first;
    }
    return it->second;
}

std::string readAll(const UdfSource& source, const UdfSource::Entry& entry)
{
    std::string content;
    source.read(entry, [&](const void* data, std::size_t length) { content.append(static_cast<const char*>(data), length); });
    return content;
}

} // namespace

TEST(UdfSource, ReadsTheWholeNormalTreeAsTheManifestHasIt)
{
    const std::string& iso = fixtureIso("normal");
    UdfSource source(iso);
    EXPECT_EQ(source.path(), iso);
    EXPECT_EQ(source.volumeId(), "CCCOMA_X64FRE_EN-US_DV9");

    std::map<std::string, ManifestEntry> expected;
    for (const ManifestEntry& m : readManifest(iso + ".files"))
        expected.emplace(m.path, m);
    ASSERT_GT(expected.size(), 50u);

    std::set<std::string> seen;
    for (const UdfSource::Entry& entry : source.entries()) {
        SCOPED_TRACE(entry.path);
        std::size_t slash = entry.path.rfind('/');
        if (slash != std::string::npos) {
            EXPECT_TRUE(seen.count(entry.path.substr(0, slash))) << "parent listed after its child";
        }
        EXPECT_TRUE(seen.insert(entry.path).second) << "listed twice";
        auto it = expected.find(entry.path);
        ASSERT_NE(it, expected.end()) << "not in the manifest";
        EXPECT_EQ(entry.isDirectory, it->second.isDirectory);
        if (entry.isDirectory)
            continue;
        EXPECT_EQ(entry.size, it->second.size);
        Sha256 hash;
        std::uint64_t bytes = 0;
        source.read(entry, [&](const void* data, std::size_t length) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 4096, 0u) << "read buffer not 4 KiB-aligned";
            hash.add(data, length);
            bytes += length;
        });
        EXPECT_EQ(bytes, it->second.size);
        EXPECT_EQ(hash.hex(), it->second.sha256);
    }
    for (const auto& [path, entry] : expected)
        EXPECT_TRUE(seen.count(path)) << path << " missing from the UDF walk";
}

TEST(UdfSource, FindIgnoresCaseAndSeparators)
{
    UdfSource source(fixtureIso("normal"));
    struct {
        const char* query;
        const char* found; // nullptr: absent
    } cases[] = {
        {"sources/install.wim", "sources/install.wim"},
        {"SOURCES/INSTALL.WIM", "sources/install.wim"},
        {"/Sources\\Install.Wim", "sources/install.wim"},
        {"EFI/BOOT/BOOTX64.EFI", "efi/boot/bootx64.efi"},
        {"support/mixedcase/readme.txt", "support/MixedCase/ReadMe.TXT"},
        {"sources/setupplatform.exe", "sources/SetupPlatform.Exe"},
        {"support/Über ü/Grüße.txt", "support/Über ü/Grüße.txt"},
        {"support/日本/日本語のファイル.txt", "support/日本/日本語のファイル.txt"},
        {"SUPPORT/EMPTY FOLDER/", "support/Empty Folder"},
        {"support/deep/L1/l2/l3/l4/l5/l6/l7/L8/LEAF.TXT", "support/deep/l1/l2/l3/l4/l5/l6/l7/l8/leaf.txt"},
        {"sources/install.esd", nullptr},
        {"sources/install.wim/x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const UdfSource::Entry* entry = source.find(c.query);
        if (!c.found) {
            EXPECT_EQ(entry, nullptr) << c.query;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.query;
        EXPECT_EQ(entry->path, c.found) << c.query;
    }
}

TEST(UdfSource, AcceptsTheOtherWindowsLayouts)
{
    struct {
        const char* variant;
        const char* present;
        const char* absent;
    } cases[] = {
        {"esd", "sources/install.esd", "sources/install.wim"},
        {"legacy-efi", "bootmgr", "efi/boot/bootx64.efi"},
    };
    for (const auto& c : cases) {
        UdfSource source(fixtureIso(c.variant));
        EXPECT_NE(source.find(c.present), nullptr) << c.variant;
        EXPECT_EQ(source.find(c.absent), nullptr) << c.variant;
    }
}

TEST(UdfSource, RefusesWhatIsNotWindowsMedia)
{
    TempDir dir;
    std::string directory = dir.makeDir("a-folder");
    std::string notIso = dir.write("zeros.iso", std::string(1 << 20, '\0'));
    struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"not-windows", fixtureIso("not-windows"), "has no sources/install.wim, install.esd or install.swm"},
        {"iso9660-only", fixtureIso("iso9660-only"),
         "holds no UDF file system: only Windows Vista and later installation media are supported"},
        {"zeros", notIso, "holds no UDF file system"},
        {"missing file", dir.path() + "/absent.iso", "No such file or directory"},
        {"a folder", directory, "Is a directory"},
    };
    for (const auto& c : cases) {
        std::string message = messageOf([&] { UdfSource source(c.path); }, ExitCode::BadSource);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << c.name << ": " << message;
    }
}

TEST(UdfSource, ContiguousOffsetIsWhereTheBytesAre)
{
    const std::string& iso = fixtureIso("normal");
    UdfSource source(iso);
    std::ifstream image(iso, std::ios::binary);
    int files = 0;
    for (const UdfSource::Entry& entry : source.entries()) {
        std::int64_t offset = source.contiguousOffset(entry);
        if (entry.isDirectory || entry.size == 0) {
            EXPECT_EQ(offset, -1) << entry.path;
            continue;
        }
        ASSERT_GE(offset, 0) << entry.path;
        EXPECT_EQ(offset % 2048, 0) << entry.path;
        std::string atOffset(entry.size, '\0');
        image.seekg(offset);
        image.read(&atOffset[0], std::streamsize(entry.size));
        EXPECT_EQ(atOffset, readAll(source, entry)) << entry.path;
        ++files;
    }
    EXPECT_GT(files, 30);
}

TEST(UdfSource, TruncatedImageIsRefusedWhenOpenedNamingTheFile)
{
    // Cut the image in the middle of the last file's data: the tree still
    // reads (it comes first), but every file's extent is checked at once.
    TempDir dir;
    std::string iso = dir.path() + "/cut.iso";
    std::uint64_t cut = 0;
    std::string last;
    {
        UdfSource whole(fixtureIso("normal"));
        for (const UdfSource::Entry& entry : whole.entries()) {
            std::int64_t offset = whole.contiguousOffset(entry);
            if (entry.size > 4096 && offset >= 0 && std::uint64_t(offset) > cut) {
                cut = std::uint64_t(offset) + entry.size / 2;
                last = entry.path;
            }
        }
        ASSERT_FALSE(last.empty());
    }
    writeFile(iso, readFile(fixtureIso("normal")).substr(0, cut));
    std::string message = messageOf([&] { UdfSource source(iso); }, ExitCode::BadSource);
    EXPECT_NE(message.find("the file " + last), std::string::npos) << message;
    EXPECT_NE(message.find("the image ends early"), std::string::npos) << message;

    // Cut before the file entries: the walk itself fails.
    std::string early = dir.path() + "/early.iso";
    writeFile(early, readFile(fixtureIso("normal")).substr(0, 300 * 2048));
    messageOf([&] { UdfSource source(early); }, ExitCode::BadSource);
}

TEST(UdfSource, AFileClaimingMoreThanTheImageIsRefusedAtOnce)
{
    // Found by fuzzing: a file entry whose length says a petabyte made the
    // check of its blocks run for days. The entry of sources/install.wim
    // (the one file entry with its length) is given 2^50 bytes.
    TempDir dir;
    std::string image = readFile(fixtureIso("normal"));
    std::uint64_t wimSize = 0;
    {
        UdfSource whole(fixtureIso("normal"));
        wimSize = whole.find("sources/install.wim")->size;
    }
    int patched = 0;
    for (std::size_t at = 0; at + 2048 <= image.size(); at += 2048) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(image[at + i]); };
        std::uint64_t length = 0;
        for (int i = 7; i >= 0; --i)
            length = length << 8 | byte(56 + std::size_t(i));
        if (byte(0) != 5 || byte(1) != 1 || length != wimSize) // a file entry (tag 261) of that length
            continue;
        image[at + 62] = char(0x04); // 2^50, little-endian
        unsigned sum = 0;            // the tag's checksum: its other 15 bytes
        for (std::size_t i = 0; i < 16; ++i)
            sum += i == 4 ? 0 : byte(i);
        image[at + 4] = char(sum & 0xff);
        ++patched;
    }
    ASSERT_EQ(patched, 1);
    std::string iso = dir.path() + "/petabyte.iso";
    writeFile(iso, image);
    // In a child with an alarm: the fault was a hang.
    int status = runInChild([&] {
        alarm(30);
        try {
            UdfSource source(iso);
        } catch (const InstallerError& error) {
            const std::string message = error.what();
            return error.code() == ExitCode::BadSource && message.find("sources/install.wim") != std::string::npos &&
                           message.find("the image ends early") != std::string::npos
                       ? 0
                       : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "1: accepted, 2: another error, -1: still checking after 30 s";
}

TEST(UdfSource, ReadsDataKeptInsideTheFileEntry)
{
    TempDir dir;
    std::string image = readFile(fixtureIso("normal"));
    std::string expected;
    {
        UdfSource whole(fixtureIso("normal"));
        const UdfSource::Entry* file = whole.find("sources/lang.ini");
        ASSERT_NE(file, nullptr);
        expected = readAll(whole, *file);
        ASSERT_TRUE(embedFileData(image, std::uint64_t(whole.contiguousOffset(*file)), file->size));
    }
    std::string iso = dir.path() + "/embedded.iso";
    writeFile(iso, image);
    UdfSource source(iso);
    const UdfSource::Entry* file = source.find("sources/lang.ini");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, expected.size());
    EXPECT_EQ(source.contiguousOffset(*file), -1) << "no extent of its own";
    EXPECT_EQ(readAll(source, *file), expected);
}

TEST(UdfSource, ReadRefusesAFolderAndStopsWhenCancelled)
{
    UdfSource source(fixtureIso("normal"));
    const UdfSource::Entry* folder = source.find("sources");
    ASSERT_NE(folder, nullptr);
    messageOf([&] { readAll(source, *folder); }, ExitCode::BadSource);

    // The stop flag is process-wide: set it in a child.
    const UdfSource::Entry* wim = source.find("sources/install.wim");
    ASSERT_NE(wim, nullptr);
    int status = runInChild([&] {
        cancellation::request();
        bool sinkCalled = false;
        try {
            source.read(*wim, [&](const void*, std::size_t) { sinkCalled = true; });
        } catch (const InstallerError& e) {
            return e.code() == ExitCode::Cancelled && !sinkCalled ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
}
