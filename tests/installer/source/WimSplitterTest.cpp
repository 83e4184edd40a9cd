#include "SourceTestSupport.h"
#include "TempDir.h"

#include "installer/Cancellation.h"
#include "installer/InstallerError.h"
#include "installer/UdfSource.h"
#include "installer/WimSplitter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;

/// Bytes that differ from file to file and do not repeat within one, so an
/// uncompressed WIM holds each stream at its full size.
std::string distinctBytes(std::uint64_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    // The same size and seed give the same bytes again, so tests can rebuild a file's content to
    // compare with it. Adding 1 keeps seed 0 from giving state 0, which the shifts below would
    // never leave: the file would be all zeros.
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

/// Captures files of the given sizes into an uncompressed WIM; returns its path.
std::string makeWim(const TempDir& dir, const std::vector<std::uint64_t>& sizes, const std::string& extra = "")
{
    std::string tree = dir.makeDir("tree");
    // The seed is the index plus one, so file3.bin is made with seed 4. Files of equal size still
    // differ; otherwise wimlib would store their content once, and the WIM would be smaller than
    // the sizes suggest.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        dir.write("tree/Windows/file" + std::to_string(i) + ".bin", distinctBytes(sizes[i], std::uint32_t(i + 1)));
    std::string wim = dir.path() + "/install.wim";
    int status = 0;
    // The extra options come last, so that a --compress among them replaces the none given before
    // it. Error output is joined to the normal output to end up in the exception.
    std::string out = runCommand("wimlib-imagex capture " + shellQuote(tree) + " " + shellQuote(wim) +
                                     " 'Windows Test' --compress=none " + extra + " 2>&1",
                                 &status);
    if (status != 0)
        throw std::runtime_error("wimlib-imagex capture failed: " + out);
    return wim;
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

} // namespace

TEST(WimSplitter, SplitsIntoVerifiedPartsOneAtATime)
{
    TempDir dir;
    std::vector<std::uint64_t> sizes(9, 300 * KiB);
    sizes.push_back(5);
    std::string wim = makeWim(dir, sizes);
    std::string temp = dir.makeDir("temp");
    std::string out = dir.makeDir("out");
    const std::uint64_t limit = 1 * MiB;

    WimSplitter splitter(wim);
    std::uint64_t room = splitter.largestPartBytes(limit);
    EXPECT_GE(room, limit);
    EXPECT_LT(room, limit + 2 * MiB);

    std::vector<std::string> names;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    splitter.split(
        temp, "install.swm", limit, [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); },
        [&](const std::string& name, const std::string& tempPath) {
            SCOPED_TRACE(name);
            names.push_back(name);
            std::vector<std::string> inTemp = listDir(temp);
            ASSERT_EQ(inTemp.size(), 1u) << "more than one file in the temporary folder";
            EXPECT_EQ(temp + "/" + inTemp[0], tempPath);
            EXPECT_LE(fileSize(tempPath), room);
            writeFile(out + "/" + name, readFile(tempPath));
        });

    EXPECT_TRUE(listDir(temp).empty());
    ASSERT_GE(names.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], i == 0 ? "install.swm" : "install" + std::to_string(i + 1) + ".swm");

    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].first, progress[i - 1].first) << "progress went back at " << i;
    EXPECT_EQ(progress.back().first, progress.back().second);

    int status = 0;
    std::string ref = " --ref=" + shellQuote(out) + "/'install*.swm'";
    std::string verify = runCommand("wimlib-imagex verify " + shellQuote(out + "/install.swm") + ref + " 2>&1", &status);
    EXPECT_EQ(status, 0) << verify;
    std::string splitListing = runCommand("wimlib-imagex dir " + shellQuote(out + "/install.swm") + " 1" + ref, &status);
    EXPECT_EQ(status, 0);
    std::string wholeListing = runCommand("wimlib-imagex dir " + shellQuote(wim) + " 1");
    EXPECT_EQ(splitListing, wholeListing);
    EXPECT_NE(wholeListing.find("/Windows/file9.bin"), std::string::npos);
    // The data, not just the names: extract one file from the split set.
    std::string extracted = dir.makeDir("extracted");
    runCommand("wimlib-imagex extract " + shellQuote(out + "/install.swm") + " 1 /Windows/file3.bin --dest-dir=" +
                   shellQuote(extracted) + ref + " >/dev/null 2>&1",
               &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(extracted + "/file3.bin") == distinctBytes(300 * KiB, 4));
}

TEST(WimSplitter, RefusesPartsLargerThanAFat32File)
{
    // The largest part size is lowered so small files show what a resource
    // over 4 GiB does: first one too large to split at all, then a part
    // wimlib fills past the size before it ends.
    struct {
        const char* name;
        std::vector<std::uint64_t> sizes;
        std::uint64_t limit, maxPart;
    } cases[] = {
        {"one resource too large", {2 * MiB, 100 * KiB}, 1 * MiB, 1536 * KiB},
        {"part too large", {400 * KiB, 400 * KiB}, 1 * MiB, 600 * KiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string wim = makeWim(dir, c.sizes);
        std::string temp = dir.makeDir("temp");
        WimSplitter splitter(wim);
        splitter.setMaxPartBytes(c.maxPart);
        int parts = 0;
        std::string message = messageOf(
            [&] {
                splitter.split(temp, "install.swm", c.limit, nullptr,
                               [&](const std::string&, const std::string&) { ++parts; });
            },
            ExitCode::BadSource);
        EXPECT_NE(message.find("FAT32"), std::string::npos) << message;
        EXPECT_NE(message.find(wim), std::string::npos) << message;
        EXPECT_EQ(parts, 0);
        EXPECT_TRUE(listDir(temp).empty());
    }
}

TEST(WimSplitter, StopsAndCleansUpWhenCancelledOrWhenCopyingAPartFails)
{
    TempDir dir;
    std::string wim = makeWim(dir, {600 * KiB, 600 * KiB, 600 * KiB});
    std::string temp = dir.makeDir("temp");

    // The stop flag is process-wide: set it in a child, during the first part.
    int status = runInChild([&] {
        WimSplitter splitter(wim);
        int parts = 0;
        try {
            splitter.split(
                temp, "install.swm", 1 * MiB, [&](std::uint64_t, std::uint64_t) { cancellation::request(); },
                [&](const std::string&, const std::string&) { ++parts; });
        } catch (const InstallerError& e) {
            return e.code() == ExitCode::Cancelled && parts == 0 ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(listDir(temp).empty());

    WimSplitter splitter(wim);
    int parts = 0;
    EXPECT_THROW(splitter.split(temp, "install.swm", 1 * MiB, nullptr,
                                [&](const std::string&, const std::string&) {
                                    if (++parts == 2)
                                        throw InstallerError(ExitCode::WriteError, "target full");
                                }),
                 InstallerError);
    EXPECT_EQ(parts, 2);
    EXPECT_TRUE(listDir(temp).empty());
}

TEST(WimSplitter, RefusesSolidArchivesAndWhatIsNoWim)
{
    TempDir dir;
    std::string notWim = dir.write("install.wim", "not a WIM at all, just some text");
    for (const std::string& path : {notWim, dir.path() + "/absent.wim"}) {
        std::string message = messageOf([&] { WimSplitter splitter(path); }, ExitCode::BadSource);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // Opened through a loop device, it is named as the medium has it.
        message = messageOf([&] { WimSplitter splitter(path, "sources/install.wim"); }, ExitCode::BadSource);
        EXPECT_NE(message.find("cannot open the WIM sources/install.wim: "), std::string::npos) << message;
        EXPECT_EQ(message.find(path), std::string::npos) << message;
    }

    TempDir esdDir;
    std::string esd = makeWim(esdDir, {300 * KiB, 300 * KiB}, "--solid");
    WimSplitter splitter(esd);
    // Refused before anything is split, as well as by the split itself.
    EXPECT_NE(messageOf([&] { splitter.checkSplittable(); }, ExitCode::BadSource).find("solid"), std::string::npos);
    std::string temp = esdDir.makeDir("temp");
    std::string message = messageOf(
        [&] { splitter.split(temp, "install.swm", 100 * KiB, nullptr, [](const std::string&, const std::string&) {}); },
        ExitCode::BadSource);
    EXPECT_NE(message.find("solid"), std::string::npos) << message;
    EXPECT_TRUE(listDir(temp).empty());
}

TEST(WimSplitter, ExtractsTheEfiLoaderFromTheFixturesBootWim)
{
    TempDir dir;
    // Known content for the loader, given to the ISO build below; what comes out of boot.wim and
    // of the boot image is compared with this file.
    std::string efi = dir.write("test.efi", "MZ test EFI loader " + distinctBytes(5000, 7));
    std::string bootmgr = dir.write("test-bootmgr", "test bootmgr " + distinctBytes(3000, 8));
    std::string iso = dir.path() + "/legacy.iso";
    makeWindowsIso(iso, "--variant legacy-efi --efi " + shellQuote(efi) + " --bootmgr " + shellQuote(bootmgr));

    UdfSource source(iso);
    // This layout has no loader in the usual place, which is why it has to be extracted from
    // boot.wim.
    EXPECT_EQ(source.find("efi/boot/bootx64.efi"), nullptr);
    std::string bootmgrRead;
    source.read(*source.find("bootmgr"),
                [&](const void* p, std::size_t n) { bootmgrRead.append(static_cast<const char*>(p), n); });
    EXPECT_TRUE(bootmgrRead == readFile(bootmgr));

    std::string bootWim = dir.path() + "/boot.wim";
    std::string wimBytes;
    source.read(*source.find("sources/boot.wim"),
                [&](const void* p, std::size_t n) { wimBytes.append(static_cast<const char*>(p), n); });
    // WimSplitter opens a path, so boot.wim is first copied out of the ISO.
    writeFile(bootWim, wimBytes);

    // The legacy El Torito image holds the same loader.
    std::string efisys = dir.path() + "/efisys.bin";
    std::string efisysBytes;
    source.read(*source.find("efi/microsoft/boot/efisys.bin"),
                [&](const void* p, std::size_t n) { efisysBytes.append(static_cast<const char*>(p), n); });
    writeFile(efisys, efisysBytes);
    int status = 0;
    // mtype prints a file from a FAT image, so the loader is read without mounting anything.
    std::string fromFat = runCommand("mtype -i " + shellQuote(efisys) + " ::/EFI/BOOT/BOOTX64.EFI", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fromFat == readFile(efi));

    WimSplitter splitter(bootWim);
    // Case and a leading slash must not matter, as in UdfSource::find.
    struct {
        const char* path;
    } cases[] = {{"Windows/Boot/EFI/bootmgfw.efi"}, {"/windows/boot/efi/BOOTMGFW.EFI"}};
    std::string outDir = dir.makeDir("out");
    for (const auto& c : cases) {
        std::string out = outDir + "/bootx64.efi";
        // Images in a WIM are counted from 1. The result gets the name given here, not the
        // bootmgfw.efi it has in the WIM.
        splitter.extractFile(1, c.path, out);
        EXPECT_TRUE(readFile(out) == readFile(efi)) << c.path;
        // The loader must be the only thing in the folder: no temporary file and no
        // Windows/Boot/EFI folders beside it.
        EXPECT_EQ(listDir(outDir), std::vector<std::string>{"bootx64.efi"}) << c.path;
        // Each case has to create the file anew, and the failing cases below need an empty folder
        // to start from.
        unlink(out.c_str());
    }

    // A missing file, a folder in place of a file, and an image number the WIM does not have.
    struct {
        int image;
        const char* path;
    } bad[] = {{1, "Windows/Boot/EFI/absent.efi"}, {1, "Windows/Boot/EFI"}, {7, "Windows/Boot/EFI/bootmgfw.efi"}};
    for (const auto& c : bad) {
        std::string message =
            messageOf([&] { splitter.extractFile(c.image, c.path, outDir + "/bootx64.efi"); }, ExitCode::BadSource);
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        // A failed extraction must leave neither a partial file nor a folder.
        EXPECT_TRUE(listDir(outDir).empty()) << c.path << ": left files behind";
    }
}
