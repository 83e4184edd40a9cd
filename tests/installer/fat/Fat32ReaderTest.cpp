// The reader on what others wrote (mtools) and on damaged volumes.
#include "FatImage.h"
#include "TempDir.h"
#include "installer/base/InstallerError.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/fat/Fat32Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <map>

namespace {

// Collects the pieces the reader hands to its callback. Errors from the reader pass through, which
// the damage test relies on.
std::string readAll(Fat32Reader& reader, const Fat32Reader::Entry& entry)
{
    std::string out;
    reader.read(entry, [&](const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); });
    return out;
}

/// The boot sector values a test needs to find FAT entries and folders.
struct Geometry {
    // Byte position of the volume within the image; reserved and fatSectors count sectors,
    // clusterBytes counts bytes.
    std::uint64_t offset;
    std::uint32_t reserved, fatSectors, fats, clusterBytes;

    // Decodes the little-endian boot sector fields byte by byte, so the host's byte order doesn't
    // matter.
    explicit Geometry(const FatImage& image) : offset(image.offset())
    {
        unsigned char b[512];
        image.peekBytes(offset, b, sizeof b);
        reserved = b[14] | b[15] << 8;
        fats = b[16];
        // The cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
        fatSectors = b[36] | b[37] << 8 | b[38] << 16 | std::uint32_t(b[39]) << 24;
        clusterBytes = (b[11] | b[12] << 8) * b[13];
    }
    // Position of a cluster's four-byte entry in the given FAT copy. Sectors are taken as 512
    // bytes here and in cluster(). With 32 reserved sectors, cluster 5 in copy 0 lies at offset +
    // 16384 + 20.
    std::uint64_t fatEntry(std::uint32_t cluster, std::uint32_t copy = 0) const
    {
        return offset + (reserved + std::uint64_t(copy) * fatSectors) * 512 + cluster * 4ull;
    }
    // Data starts right after the last FAT copy and clusters are numbered from 2, so n must be at
    // least 2.
    std::uint64_t cluster(std::uint32_t n) const
    {
        return offset + (reserved + std::uint64_t(fats) * fatSectors) * 512 + (n - 2ull) * clusterBytes;
    }
};

// Changes every FAT copy alike, so the damage is seen whichever copy is read. All 32 bits of the
// entry are replaced.
void setFatEntry(const FatImage& image, std::uint32_t cluster, std::uint32_t value)
{
    Geometry g(image);
    unsigned char bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                              std::uint8_t(value >> 24)};
    for (std::uint32_t copy = 0; copy < g.fats; ++copy)
        image.pokeBytes(g.fatEntry(cluster, copy), bytes, 4);
}

// The reference points into the caller's vector and lives only as long as it does. A missing path
// throws a plain std::runtime_error, which the damage test's InstallerError handler doesn't catch,
// so it can't pass for the expected failure.
const Fat32Reader::Entry& find(const std::vector<Fat32Reader::Entry>& entries, const std::string& path)
{
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == path; });
    if (it == entries.end())
        throw std::runtime_error("no " + path);
    return *it;
}

} // namespace

TEST(Fat32Reader, ReadsWhatMtoolsWrote)
{
    TempDir dir;
    // One sector per cluster makes the 5003-byte file span ten clusters, so reading it back has to
    // follow a chain.
    FatImage image(dir.path() + "/disk.img", 40, 2048, "-s 1 -n MTOOLSVOL");
    std::string data = dir.write("data.bin", std::string(5000, 'q') + "end");
    // mtools takes the volume's byte position within an image after "@@".
    std::string img = shellQuote(image.path() + "@@" + std::to_string(image.offset()));
    // The UTF-8 locale lets mtools take the umlauts in the file names.
    std::string m = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 ";
    runCommand(m + "mmd -i " + img + " ::/Boot ::/efi ::/Boot/Fonts ::/empty");
    std::map<std::string, std::string> files = {
        {"lower.txt", "a"},        {"README.txt", "b"},
        {"UPPER.TXT", "c"},        {"Boot/Fonts/Grüße aus Köln.ttf", "d"},
        {"efi/long name here.efi", std::string(5000, 'q') + "end"},
    };
    // The host file "src" is rewritten for each round; the name on the volume comes from the mcopy
    // target.
    for (const auto& [path, content] : files)
        runCommand(m + "mcopy -i " + img + " " + shellQuote(dir.write("src", content)) + " " + shellQuote("::/" + path));

    Fat32Reader reader(image.fd(), image.offset());
    std::vector<Fat32Reader::Entry> entries = reader.entries();
    std::vector<std::string> paths;
    for (const auto& e : entries)
        paths.push_back(e.path + (e.isDirectory ? "/" : ""));
    // Parents come before their children.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string path = paths[i];
        if (path.back() == '/')
            path.pop_back();
        // The folder's own trailing slash is gone by now, so this finds the parent: "Boot/Fonts/"
        // becomes "Boot/Fonts", whose parent is listed as "Boot/".
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            auto parent = std::find(paths.begin(), paths.end(), path.substr(0, slash + 1));
            // A parent that isn't listed at all yields the end position, which is past i, and
            // fails too.
            EXPECT_LT(parent - paths.begin(), std::ptrdiff_t(i)) << paths[i];
        }
    }
    // Sorting destroys the listing order, so it has to come after the parent check.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = {"Boot/", "Boot/Fonts/", "efi/", "empty/"};
    for (const auto& [path, content] : files)
        expected.push_back(path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    for (const auto& [path, content] : files)
        EXPECT_TRUE(readAll(reader, find(entries, path)) == content) << path;
    EXPECT_EQ(reader.volumeLabel(), "MTOOLSVOL");
}

// Each case builds a sound volume, proves it readable, damages one structure and expects a new
// reader to fail with the matching message.
TEST(Fat32Reader, FailsVerificationOnDamagedVolumes)
{
    struct Case {
        const char* name;
        const char* expectedWords;
        // Receives the entries listed before the damage, from which it learns the cluster numbers
        // to change.
        std::function<void(const FatImage&, const std::vector<Fat32Reader::Entry>&)> damage;
        bool failsWhenListing; ///< else when reading data.bin
    };
    auto firstCluster = [](const std::vector<Fat32Reader::Entry>& entries, const std::string& path) {
        return find(entries, path).firstCluster;
    };
    Case cases[] = {
        {"a chain that loops back", "longer than its size",
         [&](const FatImage& image, const auto& entries) {
             // Relies on data.bin lying in four consecutive 512-byte clusters. The third now links
             // back to the first, so after 2048 bytes the chain still goes on instead of ending.
             std::uint32_t first = firstCluster(entries, "dir/data.bin");
             setFatEntry(image, first + 2, first);
         },
         false},
        {"a chain that ends early", "ends before",
         [&](const FatImage& image, const auto& entries) {
             // An end mark in the second cluster's entry leaves 1024 of the 2048 bytes reachable.
             setFatEntry(image, firstCluster(entries, "dir/data.bin") + 1, 0x0FFFFFFF);
         },
         false},
        {"a chain that leaves the volume", "leaves the volume",
         [&](const FatImage& image, const auto& entries) {
             // This value is below the range of end marks, so it counts as a cluster number, far
             // past the last one of this small volume.
             setFatEntry(image, firstCluster(entries, "dir/data.bin"), 0x0FFFFFF0);
         },
         false},
        {"a chain through a free cluster", "free cluster",
         [&](const FatImage& image, const auto& entries) {
             // A zero entry marks a cluster as free, which no chain may run through.
             setFatEntry(image, firstCluster(entries, "dir/data.bin") + 1, 0);
         },
         false},
        {"a folder chain that loops", "too long or loops",
         [&](const FatImage& image, const auto& entries) {
             // The folder's cluster names itself as its successor, so following the chain would
             // never end.
             std::uint32_t folder = firstCluster(entries, "dir");
             setFatEntry(image, folder, folder);
         },
         true},
        {"a folder that contains its parent", "loop",
         [&](const FatImage& image, const auto& entries) {
             // Point the entry of "dir/sub" at the root's child "dir" itself.
             Geometry g(image);
             // Once changed, dir/sub leads back to dir, and a walk without a check would descend
             // through sub forever.
             std::uint32_t folder = firstCluster(entries, "dir");
             std::uint32_t sub = firstCluster(entries, "dir/sub");
             std::vector<unsigned char> bytes(g.clusterBytes);
             image.peekBytes(g.cluster(folder), bytes.data(), bytes.size());
             // Directory entries are 32 bytes, with the attributes at byte 11 and the low half of
             // the first cluster at bytes 26 and 27. Requiring 0x10 picks folders and passes over
             // long name pieces. Only the low half is replaced, so both cluster numbers must share
             // their upper half.
             for (std::size_t at = 0; at < bytes.size(); at += 32)
                 if (bytes[at + 26] == (sub & 0xFF) && bytes[at + 27] == (sub >> 8 & 0xFF) && bytes[at + 11] == 0x10) {
                     bytes[at + 26] = std::uint8_t(folder);
                     bytes[at + 27] = std::uint8_t(folder >> 8);
                 }
             image.pokeBytes(g.cluster(folder), bytes.data(), bytes.size());
         },
         true},
        {"a long name with a wrong checksum", "wrong checksum",
         [&](const FatImage& image, const auto& entries) {
             // Change the alias under the long name, as an old tool renaming
             // the short entry would: the long name no longer belongs to it.
             Geometry g(image);
             std::uint32_t folder = firstCluster(entries, "dir");
             std::vector<unsigned char> bytes(g.clusterBytes);
             image.peekBytes(g.cluster(folder), bytes.data(), bytes.size());
             // Accepts the alias with or without the blank in its stem. Changing its first letter
             // is enough, as the long name's pieces carry a checksum of the 11 short name bytes.
             for (std::size_t at = 0; at < bytes.size(); at += 32)
                 if (std::memcmp(&bytes[at], "A LONG~1TXT", 11) == 0 || std::memcmp(&bytes[at], "ALONGN~1TXT", 11) == 0)
                     bytes[at] = 'B';
             image.pokeBytes(g.cluster(folder), bytes.data(), bytes.size());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A new image per case keeps one case's damage out of the next.
        FatImage image(dir.path() + "/disk.img", 40, 2048);
        {
            Fat32Writer writer(image.fd(), image.offset());
            Fat32Writer::Dir folder = writer.makeDirectory(writer.root(), "dir");
            writer.makeDirectory(folder, "sub");
            std::string data(4 * 512, 'd');
            writer.beginFile(folder, "data.bin", data.size());
            writer.write(data.data(), data.size());
            writer.endFile();
            // The blanks in this name force a long name entry, which the checksum case needs.
            writer.beginFile(folder, "a long name.txt", 0);
            writer.endFile();
            writer.finish();
        }
        std::vector<Fat32Reader::Entry> before;
        {
            Fat32Reader reader(image.fd(), image.offset());
            before = reader.entries();
            // The four are dir, dir/sub, dir/data.bin and dir/a long name.txt; "." and ".." are
            // not listed. Passing here shows that a later failure comes from the damage.
            ASSERT_EQ(before.size(), 4u);
            ASSERT_EQ(readAll(reader, find(before, "dir/data.bin")).size(), 4 * 512u);
        }
        c.damage(image, before);
        // A new reader, so nothing remembered from before the damage can hide it.
        Fat32Reader reader(image.fd(), image.offset());
        try {
            if (c.failsWhenListing) {
                reader.entries();
            } else {
                // Damage to the data chain leaves the folders intact, so listing should succeed
                // and the failure come from reading.
                std::vector<Fat32Reader::Entry> entries = reader.entries();
                readAll(reader, find(entries, "dir/data.bin"));
            }
            ADD_FAILURE() << "no failure";
        } catch (const InstallerError& e) {
            EXPECT_EQ(e.code(), ExitCode::VerifyFailed) << e.what();
            // All cases share one exit code; only the words tell whether the intended check fired.
            EXPECT_NE(std::string(e.what()).find(c.expectedWords), std::string::npos) << e.what();
        }
    }
}

TEST(Fat32Reader, RefusesAVolumeThatIsNotFat32)
{
    TempDir dir;
    std::string path = dir.path() + "/blank.img";
    // The file system fills the whole file without a partition table, hence offset 0 for the
    // reader below.
    runCommand("truncate -s 40M " + shellQuote(path) + " && mkfs.fat -F 16 " + shellQuote(path) + " >/dev/null 2>&1");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        // The constructor itself must refuse the volume, before anything is listed.
        Fat32Reader reader(fd, 0);
        ADD_FAILURE() << "FAT16 accepted";
    } catch (const InstallerError& e) {
        EXPECT_EQ(e.code(), ExitCode::VerifyFailed);
        EXPECT_NE(std::string(e.what()).find("FAT16"), std::string::npos) << e.what();
    }
    ::close(fd);
}
