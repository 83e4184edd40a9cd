// The FAT32 writer's file data through direct I/O: padded within each
// file's last cluster, and nothing that looks finished when stopped.
#include "FatImage.h"
#include "PseudoRandom.h"
#include "TempDir.h"
#include "installer/blockdev/DirectWriter.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/fat/Fat32Writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t block = DirectWriter::blockBytes;

std::string pattern(std::size_t size, unsigned seed) { return pseudoRandomBytes(size, seed); }

} // namespace

TEST(Fat32Writer, StoppedMidFileLeavesAVolumeThatLooksEmpty)
{
    TempDir dir;
    FatImage image(dir.path() + "/stick.img", 300, 2048, "-s 8");
    const std::string data = pattern(3 * block, 5);
    {
        Fat32Writer writer(image.fd(), image.offset());
        Fat32Writer::Dir sources = writer.makeDirectory(writer.root(), "sources");
        writer.beginFile(sources, "install.wim", 5 * block);
        writer.write(data.data(), data.size());
        // Cancelled here, blocks still queued: the writer goes without finish().
    }
    std::string output;
    EXPECT_EQ(image.fsck(output), 0) << output;
    Fat32Reader reader(image.fd(), image.offset());
    EXPECT_TRUE(reader.entries().empty());
}

TEST(Fat32Writer, FourKibClustersAtOneMibGoDirectAndReadBack)
{
    // Clusters as large as the direct I/O unit: files ending mid-block are
    // padded within their last cluster; names, sizes and bytes stay exact.
    TempDir dir;
    FatImage image(dir.path() + "/stick.img", 300, 2048, "-s 8");
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"a.bin", 1},          {"b.bin", 4096},          {"c.bin", 4097},
        {"d.bin", block - 1},  {"e.bin", block + 12345}, {"f.bin", 2 * block},
        {"empty.bin", 0},      {"g.bin", 511},
    };
    {
        Fat32Writer writer(image.fd(), image.offset());
        unsigned seed = 1;
        for (const auto& [name, size] : files) {
            std::string content = pattern(size, seed++);
            writer.beginFile(writer.root(), name, size);
            for (std::size_t at = 0; at < size; at += 300000)
                writer.write(content.data() + at, std::min<std::size_t>(300000, size - at));
            writer.endFile();
        }
        writer.finish();
    }
    std::string output;
    EXPECT_EQ(image.fsck(output), 0) << output;
    Fat32Reader reader(image.fd(), image.offset());
    std::map<std::string, Fat32Reader::Entry> found;
    for (const auto& entry : reader.entries())
        found.emplace(entry.path, entry);
    unsigned seed = 1;
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), 1u);
        EXPECT_EQ(found.at(name).size, size);
        std::string back;
        reader.read(found.at(name), [&](const void* p, std::size_t n) { back.append(static_cast<const char*>(p), n); });
        EXPECT_TRUE(back == pattern(size, seed++));
    }
}
