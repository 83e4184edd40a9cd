// Whole runs of the `quillon` program on image files, checked with tools that
// share nothing with it: sfdisk, fsck.fat, mtools, the raw bytes.
#include "RunSupport.h"
#include "TempDir.h"

#include "installer/medium/UdfSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <cctype>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::uint64_t mib = 1024 * 1024;

/// Where the data of the file stored last in the image begins.
std::uint64_t lastFileDataStart(const std::string& iso)
{
    UdfSource source(iso);
    std::int64_t last = 0;
    for (const auto& entry : source.entries())
        last = std::max(last, source.contiguousOffset(entry));
    return std::uint64_t(last);
}

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

bool isPercent(const std::string& line)
{
    if (line.size() < 2 || line.back() != '%')
        return false;
    return std::all_of(line.begin(), line.end() - 1, [](unsigned char c) { return std::isdigit(c); });
}

/// The GUI's contract: only "N%" (changing, 0..100; once the gauge has a
/// value, each text line is followed by it again), "pulse" and text lines;
/// the phases in order. Returns the text lines.
std::vector<std::string> checkGuiLines(const std::vector<std::string>& lines, const std::string& name)
{
    std::vector<std::string> texts;
    int last = -1;
    bool afterText = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << name << ": " << line;
        EXPECT_EQ(line.find('\033'), std::string::npos) << name << ": " << line;
        if (isPercent(line)) {
            int percent = std::stoi(line);
            if (afterText)
                EXPECT_EQ(percent, last) << name << ": the gauge's value after a text line, at " << line;
            else
                EXPECT_GT(percent, last) << name << ": percentages repeat or go back at " << line;
            EXPECT_LE(percent, 100) << name;
            last = percent;
            afterText = false;
        } else if (line != "pulse") {
            EXPECT_FALSE(afterText) << name << ": no percentage after the text line before " << line;
            texts.push_back(line);
            afterText = last >= 0;
        }
    }
    EXPECT_EQ(last, 100) << name;
    return texts;
}

void expectPhasesInOrder(const std::vector<std::string>& texts, const std::vector<std::string>& phases,
                         const std::string& name)
{
    std::size_t at = 0;
    for (const auto& phase : phases) {
        auto found = std::find(texts.begin() + long(at), texts.end(), phase);
        EXPECT_NE(found, texts.end()) << name << ": no phase line '" << phase << "' in order";
        if (found != texts.end())
            at = std::size_t(found - texts.begin()) + 1;
    }
}

/// Everything a finished stick must show to outside tools.
void checkFinishedImage(const std::string& image, const std::string& iso, const std::string& name,
                        const TempDir& dir)
{
    std::uint64_t size = 0;
    struct stat info {};
    ASSERT_EQ(stat(image.c_str(), &info), 0);
    size = std::uint64_t(info.st_size);

    // One active FAT32-LBA partition from sector 2048 to the end.
    RunResult dump = shell("sfdisk --dump " + shellQuote(image));
    ASSERT_EQ(dump.exitCode, 0) << name << dump.output;
    int partitions = 0;
    for (const auto& line : dump.lines()) {
        if (line.find(" : start=") == std::string::npos)
            continue;
        ++partitions;
        std::string compact;
        for (char c : line)
            if (c != ' ')
                compact += c;
        EXPECT_NE(compact.find(":start=2048,size=" + std::to_string(size / 512 - 2048) + ",type=c,bootable"),
                  std::string::npos)
            << name << ": " << line;
    }
    EXPECT_EQ(partitions, 1) << name << dump.output;
    std::string mbr = readFileBytes(image, 0, 512);
    ASSERT_EQ(mbr.size(), 512u);
    EXPECT_EQ(mbr.substr(0, 440), readFileBytes("/usr/lib/syslinux/mbr/mbr.bin")) << name << ": MBR boot code";
    EXPECT_EQ(static_cast<unsigned char>(mbr[446]), 0x80) << name;
    EXPECT_EQ(static_cast<unsigned char>(mbr[450]), 0x0c) << name;

    // The boot record: hidden sectors = partition start, FAT32, backup up to date.
    std::string boot = readFileBytes(image, mib, 512);
    EXPECT_EQ(le32(boot, 28), 2048u) << name << ": hidden sectors";
    EXPECT_EQ(boot.substr(82, 5), "FAT32") << name;
    EXPECT_EQ(readFileBytes(image, mib + 6 * 512, 512), boot) << name << ": backup boot sector";

    RunResult fsck = shell("l=$(losetup -r -f --show -o 1048576 " + shellQuote(image) +
                           ") && { fsck.fat -n \"$l\"; s=$?; losetup -d \"$l\"; exit $s; }");
    EXPECT_EQ(fsck.exitCode, 0) << name << fsck.output;

    // Every file byte-identical and every folder there, read back by mtools.
    std::string out = dir.path() + "/read-back-" + name;
    RunResult copy = shell("mkdir -p " + shellQuote(out) + " && LC_ALL=C.UTF-8 mcopy -s -n -m -i " + shellQuote(image) +
                           "@@1048576 '::/*' " + shellQuote(out) + "/");
    ASSERT_EQ(copy.exitCode, 0) << name << copy.output;
    RunResult sums = shell("cd " + shellQuote(out) + " && find . -type f -exec sha256sum {} +");
    std::map<std::string, std::string> have;
    for (const auto& line : sums.lines())
        if (line.size() > 68)
            have[line.substr(68)] = line.substr(0, 64);
    auto manifest = readManifest(iso + ".files");
    ASSERT_FALSE(manifest.empty()) << name;
    for (const auto& entry : manifest) {
        if (entry.isDirectory) {
            struct stat folder {};
            EXPECT_TRUE(stat((out + "/" + entry.path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
                << name << ": folder " << entry.path;
        } else {
            EXPECT_EQ(have[entry.path], entry.sha256) << name << ": " << entry.path;
        }
    }
    EXPECT_EQ(readFileBytes(out + "/syslinux.cfg").find("APPEND fs ntldr=/bootmgr") != std::string::npos, true)
        << name;
    for (const char* module : {"chain.c32", "libcom32.c32", "libutil.c32"})
        EXPECT_EQ(readFileBytes(out + "/" + module), readFileBytes(std::string("/usr/lib/syslinux/modules/bios/") + module))
            << name << ": " << module;
    EXPECT_EQ(shell("mdir -a -i " + shellQuote(image) + "@@1048576 ::/ldlinux.sys").exitCode, 0) << name;
    EXPECT_NE(shell("mlabel -s -i " + shellQuote(image) + "@@1048576 ::").output.find("CCCOMA_X64F"), std::string::npos)
        << name;
}

} // namespace

TEST(QuillonRun, WritesAFinishedMediumForEachKindOfSource)
{
    struct Case {
        const char* name;
        const char* iso;
        bool throughLoopDevice; ///< the target given as a block device
        bool forGui;
    } cases[] = {
        {"normal", "normal.iso", false, true},
        {"esd", "esd.iso", false, true},
        {"legacy-efi", "legacy-efi.iso", false, true},
        {"block-device", "normal.iso", true, true},
        {"plain-output", "normal.iso", false, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", 64 * mib);
        std::string target = image;
        if (c.throughLoopDevice) {
            RunResult loop = shell("losetup -f --show " + shellQuote(image));
            ASSERT_EQ(loop.exitCode, 0) << loop.output;
            target = loop.lines().at(0);
        }
        std::vector<std::string> argv{quillonBinary(), "--noColor"};
        if (c.forGui)
            argv.push_back("--forGui");
        argv.insert(argv.end(), {"--format", fixture(c.iso), target});
        RunResult run = runProgram(argv);
        if (c.throughLoopDevice)
            shell("losetup -d " + target);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        if (c.forGui) {
            auto texts = checkGuiLines(run.lines(), c.name);
            expectPhasesInOrder(texts,
                                {"Checking the image...", "Partitioning " + target + "...", "Formatting...",
                                 "Copying files...", "Installing the BIOS boot loader...", "Flushing...",
                                 "Verifying...", "Done."},
                                c.name);
        } else {
            EXPECT_EQ(run.output.find("pulse"), std::string::npos) << c.name;
            EXPECT_EQ(run.output.find('\r'), std::string::npos) << c.name;
            EXPECT_NE(run.output.find("Done."), std::string::npos) << c.name;
        }
        checkFinishedImage(image, fixture(c.iso), c.name, dir);
        if (std::string(c.name) == "legacy-efi") {
            EXPECT_EQ(shell("mtype -i " + shellQuote(image) + "@@1048576 ::/efi/boot/bootx64.efi").output,
                      readFileBytes(fixture("efi-loader.bin")))
                << "the loader taken out of boot.wim";
        }
        EXPECT_EQ(loopDevicesLeftOver(image), "") << c.name;
    }
}

TEST(QuillonRun, RefusesAndLeavesTheTargetUntouched)
{
    struct Case {
        const char* name;
        std::string source;
        std::uint64_t imageBytes;
        std::string setup; ///< "", "partition", "held", "read-only", "missing", "usage"
        int exitCode;
        std::string message;
    } cases[] = {
        {"partition name", "normal.iso", 64 * mib, "partition", 4, "/dev/sdzz"},
        {"target too small", "normal.iso", 20 * mib, "", 5, "the target holds 20 MiB"},
        {"not windows media", "not-windows.iso", 64 * mib, "", 3, "does not look like Windows installation media"},
        {"iso 9660 only", "iso9660-only.iso", 64 * mib, "", 3, "UDF"},
        {"missing source", "no-such.iso", 64 * mib, "", 3, "no-such.iso"},
        {"held open", "normal.iso", 64 * mib, "held", 4, "held open"},
        {"read-only device", "normal.iso", 64 * mib, "read-only", 4, "read-only"},
        {"missing target", "normal.iso", 64 * mib, "missing", 4, "does not exist"},
        {"unknown option", "normal.iso", 64 * mib, "usage", 2, "Unknown option '--bogus'"},
        {"not root", "normal.iso", 64 * mib, "not-root", 9, "quillon must run as root"},
        // The inspection: everything the copy would refuse, refused before the first write.
        {"folders differing in case", "case-folders.iso", 64 * mib, "", 3,
         "support and Support differ only in case"},
        {"files differing in case", "case-files.iso", 64 * mib, "", 3, "sources/lang.ini and sources/Lang.ini"},
        {"sources beside SOURCES", "case-sources.iso", 64 * mib, "", 3, "sources and SOURCES differ only in case"},
        {"our own file's name taken", "syslinux-clash.iso", 64 * mib, "", 3, "syslinux.cfg and SYSLINUX.CFG"},
        {"a character FAT refuses", "bad-name.iso", 64 * mib, "", 3, "sources/what?.txt: it holds the character ?"},
        {"a control character", "control-char.iso", 64 * mib, "", 3,
         "sources/what\\x01.txt: it holds a control character"},
        {"a trailing dot", "trailing-dot.iso", 64 * mib, "", 3, "ends with a dot or a space"},
        {"a folder too full", "full-folder.iso", 64 * mib, "", 3,
         "The folder crowded has more entries than a FAT32 folder holds"},
        {"a folder libudfread cannot decode", "normal.iso", 64 * mib, "damaged-folder", 3,
         "Cannot read the folder sources/en-us in "},
        {"the damage named truly", "normal.iso", 64 * mib, "damaged-folder", 3,
         ": the medium is damaged (libudfread says: decode_file_identifier: not enough data)"},
        {"an image cut short", "normal.iso", 64 * mib, "cut-short", 3, ": the image ends early"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", c.imageBytes);
        // Old contents at both ends, where a wipe or a partition table would land.
        ASSERT_EQ(shell("printf 'old stick contents' | dd of=" + shellQuote(image) +
                        " conv=notrunc status=none && printf 'old end' | dd of=" + shellQuote(image) +
                        " bs=1 seek=" + std::to_string(c.imageBytes - 100) + " conv=notrunc status=none")
                      .exitCode,
                  0);
        std::string before = readFileBytes(image);
        std::string target = image;
        std::unique_ptr<RunningProgram> holder;
        std::string loop;
        if (c.setup == "partition")
            target = "/dev/sdzz9";
        if (c.setup == "missing")
            target = dir.path() + "/no-such.img";
        std::string source = fixture(c.source);
        if (c.setup == "damaged-folder" || c.setup == "cut-short") {
            source = dir.path() + "/" + c.setup + ".iso";
            std::string bytes = readFileBytes(fixture(c.source));
            if (c.setup == "cut-short")
                bytes.resize(lastFileDataStart(fixture(c.source)) + 1);
            else
                ASSERT_TRUE(damageFileIdentifier(bytes, "setup.exe.mui")) << "no file identifier to damage";
            writeFileBytes(source, bytes);
        }
        if (c.setup == "held") {
            holder = std::make_unique<RunningProgram>(
                std::vector<std::string>{"/bin/sh", "-c", "exec 3<>" + shellQuote(image) + "; echo ready; exec sleep 60"});
            ASSERT_TRUE(holder->waitForLine("ready", 5000));
        }
        if (c.setup == "read-only") {
            RunResult attach = shell("losetup -r -f --show " + shellQuote(image));
            ASSERT_EQ(attach.exitCode, 0) << attach.output;
            loop = target = attach.lines().at(0);
        }
        std::vector<std::string> argv{quillonBinary(), "--noColor", "--forGui"};
        if (c.setup == "not-root") // as nobody
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        if (c.setup == "usage")
            argv.push_back("--bogus");
        argv.insert(argv.end(), {"--format", source, target});
        RunResult run = runProgram(argv);
        if (!loop.empty())
            shell("losetup -d " + loop);
        holder.reset();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        for (const char* raw : {"udfread ERROR", "ecma:"})
            EXPECT_EQ(run.output.find(raw), std::string::npos) << c.name << ": a library's own line\n" << run.output;
        for (const auto& line : run.lines())
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch == '\t' || ch >= 0x20; }))
                << c.name << ": a control character in " << line;
        EXPECT_TRUE(readFileBytes(image) == before) << c.name << ": the target changed";
        EXPECT_EQ(loopDevicesLeftOver(image), "") << c.name;
    }
}

TEST(QuillonRun, HelpAndVersionExitZero)
{
    struct Case {
        const char* option;
        const char* text;
    } cases[] = {{"--help", "Usage: quillon"}, {"--version", "quillon 1.0.10"}};
    for (const auto& c : cases) {
        RunResult run = runProgram({quillonBinary(), c.option});
        EXPECT_EQ(run.exitCode, 0) << c.option;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.option << run.output;
    }
}

TEST(QuillonRun, AnOutputClosedAfterTheChecksStopsTheRunBeforeTheFirstWrite)
{
    TempDir dir;
    std::string image = makeImage(dir, "stick.img", 64 * mib);
    ASSERT_EQ(shell("printf 'old stick contents' | dd of=" + shellQuote(image) + " conv=notrunc status=none").exitCode, 0);
    std::string before = readFileBytes(image);
    // Room for exactly the lines before partitioning: the program blocks in
    // the next one, and the window goes away while it waits there.
    const std::string linesBefore = "Checking the image...\n0%\n";
    long page = sysconf(_SC_PAGESIZE);
    RunningProgram run({quillonBinary(), "--forGui", "--format", fixture("normal.iso"), image}, linesBefore.size());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run.unread() < std::size_t(page) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    ASSERT_EQ(run.unread(), std::size_t(page)) << "the program did not write its first lines";
    run.closeOutput();
    EXPECT_EQ(run.wait(20000), 8);
    EXPECT_TRUE(readFileBytes(image) == before) << "the target was written";
    EXPECT_EQ(loopDevicesLeftOver(image), "");
}

TEST(QuillonRun, StopsInEveryPhaseAndLeavesNoFinishedMedium)
{
    struct Case {
        const char* name;
        const char* phase;   ///< the line after which it is stopped
        bool underWay;       ///< and then once the percentage has moved on
        int signal;          ///< 0: the output is closed (the GUI went away)
        bool whileCopying;   ///< the file system must still look empty
        bool verifying;      ///< its folders are written, the EFI loader under a placeholder
    } cases[] = {
        {"SIGTERM while copying", "Copying files...", true, SIGTERM, true, false},
        {"SIGINT while copying", "Copying files...", true, SIGINT, true, false},
        {"closed output while copying", "Copying files...", true, 0, true, false},
        {"SIGHUP in the boot loader", "Installing the BIOS boot loader...", false, SIGHUP, false, false},
        {"SIGINT while verifying", "Verifying...", false, SIGINT, false, true},
        {"closed output while verifying", "Verifying...", false, 0, false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", 640 * mib);
        std::string temp = dir.makeDir("tmp");
        RunningProgram run({"env", "TMPDIR=" + temp, quillonBinary(), "--noColor", "--forGui", "--format",
                            fixture("bulk.iso"), image});
        ASSERT_TRUE(run.waitForLine(c.phase, 60000)) << c.name << run.output();
        if (c.underWay) {
            ASSERT_TRUE(run.waitForProgress(30000)) << c.name << run.output();
        }
        if (c.signal)
            run.signal(c.signal);
        else
            run.closeOutput();
        int code = run.wait(30000);
        EXPECT_EQ(code, 8) << c.name << "\n" << run.output();
        if (c.signal) {
            EXPECT_NE(run.output().find("Cancelled."), std::string::npos) << c.name << run.output();
        }
        EXPECT_EQ(run.output().find("Done."), std::string::npos) << c.name;

        DIR* tmp = opendir(temp.c_str());
        int leftovers = 0;
        while (dirent* entry = readdir(tmp))
            leftovers += entry->d_name[0] != '.';
        closedir(tmp);
        EXPECT_EQ(leftovers, 0) << c.name << ": temporary files left";
        EXPECT_EQ(loopDevicesLeftOver(image), "") << c.name;
        EXPECT_EQ(loopDevicesLeftOver(fixture("bulk.iso")), "") << c.name;
        // The MBR boot code goes in last of all: a stopped stick never boots.
        EXPECT_EQ(readFileBytes(image, 0, 440), std::string(440, '\0')) << c.name << ": MBR boot code present";
        if (c.whileCopying) {
            // The file system still looks empty: its folders were never written.
            RunResult dirList = shell("mdir -a -i " + shellQuote(image) + "@@1048576 ::/");
            EXPECT_NE(dirList.output.find("No files"), std::string::npos) << c.name << dirList.output;
        }
        // UEFI PCs find no loader either.
        RunResult loader = shell("mtype -i " + shellQuote(image) + "@@1048576 ::/efi/boot/bootx64.efi");
        EXPECT_NE(loader.exitCode, 0) << c.name << ": the EFI loader can be read";
        if (c.verifying) {
            // The folders are there, the loader not yet under its name.
            RunResult bootFolder = shell("mdir -i " + shellQuote(image) + "@@1048576 ::/efi/boot");
            EXPECT_NE(bootFolder.output.find("UNFINI~1 QLN"), std::string::npos) << c.name << bootFolder.output;
        }
    }
}

TEST(QuillonRun, CopiesATreeNestedDeeperThanWindowsMediaAre)
{
    TempDir dir;
    std::string image = makeImage(dir, "stick.img", 64 * mib);
    RunResult run = runProgram({quillonBinary(), "--forGui", "--format", fixture("deep-tree.iso"), image});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string leaf = "::/d1";
    for (int level = 2; level <= 100; ++level)
        leaf += "/d" + std::to_string(level);
    RunResult read = shell("mtype -i " + shellQuote(image) + "@@1048576 " + shellQuote(leaf + "/leaf.txt"));
    EXPECT_EQ(read.output, "leaf\n") << read.output;
}

TEST(QuillonRun, TheSizeItAsksForIsTheSmallestThatWorks)
{
    auto run = [](std::uint64_t bytes) {
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", bytes);
        return runProgram({quillonBinary(), "--forGui", "--format", fixture("normal.iso"), image});
    };
    RunResult tiny = run(20 * mib);
    ASSERT_EQ(tiny.exitCode, 5) << tiny.output;
    std::size_t at = tiny.output.find("the medium needs ");
    ASSERT_NE(at, std::string::npos) << tiny.output;
    std::uint64_t asked = std::stoull(tiny.output.substr(at + 17));
    RunResult enough = run(asked * mib);
    EXPECT_EQ(enough.exitCode, 0) << asked << " MiB asked for, and they are not enough:\n" << enough.output;
    RunResult less = run((asked - 1) * mib);
    EXPECT_EQ(less.exitCode, 5) << asked << " MiB asked for, but one less is enough:\n" << less.output;
}

TEST(QuillonRun, RefusesTheDiskOfTheRunningSystem)
{
    // A disk with /home on it, in a mount namespace of the test's own, so
    // nothing outside sees the mount.
    TempDir dir;
    std::string image = makeImage(dir, "system.img", 64 * mib);
    ASSERT_EQ(shell("mkfs.ext4 -q -F " + shellQuote(image)).exitCode, 0);
    std::string before = readFileBytes(image);
    RunResult loop = shell("losetup -f --show " + shellQuote(image));
    ASSERT_EQ(loop.exitCode, 0) << loop.output;
    std::string device = loop.lines().at(0);
    RunResult run = runProgram({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                "mount -o ro,noload \"$1\" /home && exec \"$2\" --forGui --format \"$3\" \"$1\"", "sh",
                                device, quillonBinary(), fixture("normal.iso")});
    shell("losetup -d " + device);
    if (run.output.find("mount:") != std::string::npos || run.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace with ext4 here: " << run.output;
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_NE(run.output.find(device + " holds the running system (/home is on it)"), std::string::npos) << run.output;
    EXPECT_TRUE(readFileBytes(image) == before) << "the system's disk was written";
}

TEST(QuillonRun, ADamagedBootWimGivesAWarningOfOursAlone)
{
    // The XML data at the end of boot.wim made invalid: libxml2 would print
    // a parser error with the bad bytes, wimlib its own error.
    TempDir dir;
    std::string iso = fixture("legacy-efi.iso");
    std::string bytes = readFileBytes(iso);
    {
        UdfSource source(iso);
        const UdfSource::Entry* bootWim = source.find("sources/boot.wim");
        ASSERT_NE(bootWim, nullptr);
        std::size_t start = std::size_t(source.contiguousOffset(*bootWim));
        const std::string xmlRoot("<\0W\0I\0M\0>\0", 10); // UTF-16LE
        std::size_t at = bytes.rfind(xmlRoot, start + bootWim->size);
        ASSERT_TRUE(at != std::string::npos && at > start) << "no XML data in boot.wim";
        bytes.replace(at + xmlRoot.size(), 50, 50, '\xff');
    }
    std::string damaged = dir.path() + "/damaged-boot-wim.iso";
    writeFileBytes(damaged, bytes);
    std::string image = makeImage(dir, "stick.img", 64 * mib);
    RunResult run = runProgram({quillonBinary(), "--forGui", "--format", damaged, image});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Warning: The EFI loader cannot be taken out of sources/boot.wim. Cannot open the WIM "
                              "sources/boot.wim: "),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("/dev/loop"), std::string::npos) << "our loop device named:\n" << run.output;
    for (const auto& line : run.lines()) {
        EXPECT_EQ(line.find("parser error"), std::string::npos) << "libxml2's own words: " << line;
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << "wimlib's own words: " << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
            << "not plain text: " << line;
    }
}

// The phases in the user's language, from the catalog beside the program,
// whether or not the system has that locale generated; a LANGUAGE that could
// reach outside the catalog folder is not used.
TEST(QuillonRun, SpeaksTheUsersLanguage)
{
    struct Case {
        const char* name;
        const char* lang;
        const char* language; // null: unset
        std::vector<std::string> phases;
    } cases[] = {
        {"French", "fr_FR.UTF-8", nullptr,
         {"Vérification de l'image...", "Formatage...", "Copie des fichiers...", "Vérification...", "Terminé."}},
        {"French through LANGUAGE", "C.UTF-8", "fr",
         {"Vérification de l'image...", "Copie des fichiers...", "Terminé."}},
        // Filled in below: a path up from the catalog folder to a planted catalog.
        {"LANGUAGE with a path", "C.UTF-8", "", {"Checking the image...", "Copying files...", "Done."}},
    };
    TempDir planted;
    planted.write("xx/LC_MESSAGES/quillon.po", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                               "msgid \"Done.\"\nmsgstr \"PLANTED\"\n");
    ASSERT_EQ(shell("msgfmt -o " + planted.path() + "/xx/LC_MESSAGES/quillon.mo " + planted.path() +
                    "/xx/LC_MESSAGES/quillon.po")
                  .exitCode,
              0);
    std::string upward;
    const std::string folder = quillonBinary().substr(0, quillonBinary().rfind('/')) + "/../share/quillon/locale";
    for (char c : folder)
        if (c == '/')
            upward += "../";
    const std::string sneaky = upward + planted.path().substr(1) + "/xx";
    cases[2].language = sneaky.c_str();
    const char* keep[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : keep)
        if (const char* value = std::getenv(name))
            saved.emplace_back(name, value);
    for (const auto& c : cases) {
        for (const char* name : keep)
            unsetenv(name);
        setenv("LANG", c.lang, 1);
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", 64 * mib);
        RunResult run = runProgram({quillonBinary(), "--noColor", "--forGui", "--format", fixture("normal.iso"), image});
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        expectPhasesInOrder(checkGuiLines(run.lines(), c.name), c.phases, c.name);
        EXPECT_EQ(run.output.find("PLANTED"), std::string::npos) << c.name << ": a catalog outside the folder was read";
    }
    for (const char* name : keep)
        unsetenv(name);
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

// Refusals in the user's language too, with the paths and sizes filled in
// and nothing written.
TEST(QuillonRun, RefusesInTheUsersLanguage)
{
    struct Case {
        const char* name;
        const char* source;
        std::uint64_t imageBytes;
        bool missingTarget;
        int exitCode;
        std::string message;
    } cases[] = {
        {"missing target", "normal.iso", 64 * mib, true, 4,
         "/no-such.img n'existe pas (indiquez un disque entier comme /dev/sdb, ou un fichier image existant)."},
        {"target too small", "normal.iso", 20 * mib, false, 5, "la cible en contient 20 MiB."},
        {"not windows media", "not-windows.iso", 64 * mib, false, 3,
         "ne ressemble pas à un support d'installation de Windows : il n'a pas de "},
    };
    const char* keep[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : keep)
        if (const char* value = std::getenv(name))
            saved.emplace_back(name, value);
    for (const char* name : keep)
        unsetenv(name);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LANGUAGE", "fr", 1);
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir, "stick.img", c.imageBytes);
        std::string before = readFileBytes(image);
        std::string target = c.missingTarget ? dir.path() + "/no-such.img" : image;
        RunResult run = runProgram({quillonBinary(), "--noColor", "--forGui", "--format", fixture(c.source), target});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_TRUE(readFileBytes(image) == before) << c.name << ": the target was written";
    }
    for (const char* name : keep)
        unsetenv(name);
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}
