// The Installer and Verifier classes driven directly: a split on a small
// scale, and verification catching what changed on the stick.
#include "RunSupport.h"
#include "TempDir.h"

#include "installer/Installer.h"
#include "installer/base/InstallerError.h"
#include "installer/base/ProgressPrinter.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/stages/Verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Also the offset of the partition on the stick, the same 1048576 that the mtools calls give after
// "@@".
const std::uint64_t mib = 1024 * 1024;

struct Session {
    TempDir dir;
    std::string image;
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ProgressPrinter progress{ProgressPrinter::Mode::Plain, false, devNull};
    ~Session() { close(devNull); }

    std::vector<CopiedEntry> install(const std::string& iso, const Installer::Settings& settings)
    {
        image = dir.path() + "/stick.img";
        // Room for one cluster and a margin per part of the many-part splits below.
        EXPECT_EQ(shell("truncate -s 128M " + shellQuote(image)).exitCode, 0);
        Options options;
        options.source = fixture(iso);
        options.targets = {image};
        Installer installer(options, progress, settings);
        installer.run();
        return installer.copied();
    }
};

} // namespace

// Splits a WIM and has wimlib, a separate implementation, read the parts back from the stick.
TEST(InstallerSplit, PartsAreWhatWimlibReads)
{
    Session run;
    Installer::Settings settings;
    settings.splitAbove = 1024; // the fixture's install.wim is a few KiB
    settings.partLimit = 512;   // smaller than its resources: several parts
    ASSERT_NO_THROW(run.install("normal.iso", settings));

    std::string parts = run.dir.makeDir("parts");
    // mtools reads the file system straight from the image, without mounting it; "@@1048576" skips
    // to the partition.
    RunResult list = shell("mdir -b -i " + shellQuote(run.image) + "@@1048576 ::/sources");
    // The whole file must not lie beside its parts.
    EXPECT_EQ(list.output.find("install.wim"), std::string::npos) << list.output;
    // The pattern is quoted so that mcopy expands it against the stick, not the shell against the
    // working directory. An ASSERT, since without the parts nothing below means anything.
    ASSERT_EQ(shell("mcopy -n -i " + shellQuote(run.image) + "@@1048576 '::/sources/install*.swm' " + shellQuote(parts) + "/")
                  .exitCode,
              0);
    RunResult count = shell("ls " + shellQuote(parts) + " | wc -l");
    EXPECT_GE(std::stoi(count.output), 2) << "expected several parts";
    // Resources are spread over the parts, so install.swm alone is not enough; --ref names the
    // others, and its pattern is left for wimlib to expand.
    RunResult verify = shell("cd " + shellQuote(parts) + " && wimlib-imagex verify install.swm --ref='install*.swm'");
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    RunResult info = shell("cd " + shellQuote(parts) + " && wimlib-imagex info install.swm");
    EXPECT_NE(info.output.find("Windows 10 Home"), std::string::npos) << info.output;
}

// The same limits as for the WIM, but the parts now come from a converted archive, so the test
// also looks at the compression and at the data of the images.
TEST(InstallerSplit, SolidArchiveIsConvertedThenSplit)
{
    Session run;
    Installer::Settings settings;
    settings.splitAbove = 1024; // the fixture's solid install.esd is a few KiB
    settings.partLimit = 512;
    ASSERT_NO_THROW(run.install("esd.iso", settings));

    std::string parts = run.dir.makeDir("parts");
    RunResult list = shell("mdir -b -i " + shellQuote(run.image) + "@@1048576 ::/sources");
    EXPECT_EQ(list.output.find("install.esd"), std::string::npos) << list.output;
    ASSERT_EQ(shell("mcopy -n -i " + shellQuote(run.image) + "@@1048576 '::/sources/install*.swm' " + shellQuote(parts) + "/")
                  .exitCode,
              0);
    EXPECT_GE(std::stoi(shell("ls " + shellQuote(parts) + " | wc -l").output), 2) << "expected several parts";
    RunResult verify = shell("cd " + shellQuote(parts) + " && wimlib-imagex verify install.swm --ref='install*.swm'");
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    RunResult info = shell("cd " + shellQuote(parts) + " && wimlib-imagex info install.swm");
    EXPECT_NE(info.output.find("Windows 11 Home"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Windows 11 Pro"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Compression:    LZX"), std::string::npos) << info.output;
    // The images keep their XML: edition and build.
    RunResult xml = shell("cd " + shellQuote(parts) + " && wimlib-imagex info install.swm 2 | grep -E '^(Edition ID|Build)'");
    EXPECT_NE(xml.output.find("Professional"), std::string::npos) << xml.output;
    EXPECT_NE(xml.output.find("22631"), std::string::npos) << xml.output;
}

TEST(Verifier, NamesTheFileThatDiffers)
{
    Session run;
    std::vector<CopiedEntry> written = run.install("normal.iso", {});
    ASSERT_FALSE(written.empty());
    int fd = open(run.image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Verifier verifier(fd, mib, Progress::quiet());
    ASSERT_NO_THROW(verifier.compare(written)) << "a fresh stick must pass";

    auto find = [&](const std::string& path) {
        for (auto& entry : written)
            if (entry.path == path)
                return entry;
        ADD_FAILURE() << path << " was not written";
        return CopiedEntry{};
    };

    struct Case {
        const char* name;
        std::function<std::vector<CopiedEntry>()> expected;
        std::string message;
    } cases[] = {
        {"a file that never arrived",
         [&] {
             auto list = written;
             list.push_back({"sources/never.dat", false, 5, {}});
             return list;
         },
         "sources/never.dat is missing"},
        {"another size",
         [&] {
             auto list = written;
             for (auto& entry : list)
                 if (entry.path == "sources/lang.ini")
                     entry.size += 1;
             return list;
         },
         "sources/lang.ini has 120 bytes"},
        {"an unexpected file",
         [&] {
             auto list = written;
             list.erase(std::remove_if(list.begin(), list.end(),
                                       [](const CopiedEntry& e) { return e.path == "setup.exe"; }),
                        list.end());
             return list;
         },
         "setup.exe is on the target but was never written"},
    };
    for (const auto& c : cases) {
        try {
            verifier.compare(c.expected());
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::VerifyFailed) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }

    // One byte flipped in the data of a file deep in the tree.
    const std::string victim = "support/deep/l1/l2/l3/l4/l5/l6/l7/l8/leaf.txt";
    EXPECT_EQ(find(victim).size, 116u);
    std::uint32_t cluster = 0;
    {
        Fat32Reader reader(fd, mib);
        for (const auto& entry : reader.entries())
            if (entry.path == victim)
                cluster = entry.firstCluster;
    }
    ASSERT_GE(cluster, 2u);
    // The data area from the boot record's own fields.
    std::string boot = readFileBytes(run.image, mib, 512);
    auto u16 = [&](int at) { return unsigned(static_cast<unsigned char>(boot[at])) | unsigned(static_cast<unsigned char>(boot[at + 1])) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    std::uint64_t sectorBytes = u16(11), perCluster = static_cast<unsigned char>(boot[13]);
    std::uint64_t dataSector = u16(14) + std::uint64_t(static_cast<unsigned char>(boot[16])) * u32(36);
    std::uint64_t at = mib + (dataSector + (cluster - 2) * perCluster) * sectorBytes + 7;
    unsigned char byte = 0;
    ASSERT_EQ(pread(fd, &byte, 1, off_t(at)), 1);
    byte ^= 0x20;
    ASSERT_EQ(pwrite(fd, &byte, 1, off_t(at)), 1);
    fsync(fd);
    try {
        verifier.compare(written);
        ADD_FAILURE() << "a flipped byte passed verification";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.code(), ExitCode::VerifyFailed);
        EXPECT_NE(std::string(error.what()).find(victim), std::string::npos) << error.what();
        // Where on the stick: the 64 KiB block holding the flipped byte (the file's first).
        std::uint64_t block = at - 7;
        EXPECT_NE(std::string(error.what()).find("at byte " + std::to_string(block) + " of the stick"), std::string::npos)
            << error.what();
    }

    // fsck.fat's part: the two FATs made to disagree.
    std::uint64_t secondFat = mib + (u16(14) + u32(36)) * sectorBytes;
    unsigned char entry[4] = {0x55, 0x55, 0x55, 0x05};
    ASSERT_EQ(pwrite(fd, entry, 4, off_t(secondFat + 4 * 3)), 4);
    fsync(fd);
    EXPECT_THROW(verifier.checkFileSystem(63 * mib), InstallerError);
    EXPECT_EQ(loopDevicesLeftOver(run.image), "");
    close(fd);
}
