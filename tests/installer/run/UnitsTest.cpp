// The installer's small units: hash, command line, names, MBR, size estimates.
#include "TestCommands.h"
#include "installer/Command.h"
#include "installer/Copier.h"
#include "installer/Fat32Layout.h"
#include "installer/Fat32Writer.h"
#include "installer/Formatter.h"
#include "installer/Hash.h"
#include "installer/Inspection.h"
#include "installer/LibraryLog.h"
#include "installer/Installer.h"
#include "installer/InstallerError.h"
#include "installer/InvokingUser.h"
#include "installer/Options.h"
#include "installer/Partitioner.h"
#include "installer/TargetDisk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

TEST(Hash, MatchesXxh3Values)
{
    // The empty digest is xxHash's published one; the others are xxhsum -H3's.
    struct Case {
        // The digest is streamed through the constructor and update() here, while the next test
        // compares that way with the one-call Hash::of(). The empty input shows that an update()
        // of zero bytes still leaves a valid digest.
        std::string input;
        std::uint64_t seed;
        std::uint64_t digest;
    } cases[] = {
        {"", 0, 0x2D06800538D394C2ull},
        {"a", 0, 0xE6C632B61E964E1Full},
        {"abc", 0, 0x78AF5F94892F3950ull},
        {"Nobody inspects the spammish repetition", 0, 0x6CB00603B5CC47E9ull},
    };
    for (const auto& c : cases) {
        Hash hash(c.seed);
        hash.update(c.input.data(), c.input.size());
        EXPECT_EQ(hash.digest(), c.digest) << '"' << c.input << '"';
    }
}

TEST(Hash, SameDigestHoweverTheStreamIsCut)
{
    // Since 131 is odd, the bytes run through all 256 values before the pattern repeats: 7, 138,
    // 13 and so on. A piece that is lost, doubled or taken out of order therefore changes the
    // data.
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + 7);
    std::uint64_t whole = Hash::of(data.data(), data.size());
    // The sizes sit on and beside 32, where an off-by-one in buffering would show. Pieces of 999
    // leave a last piece of one byte, and pieces of 64 leave one of 40.
    for (std::size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 999u}) {
        Hash hash;
        for (std::size_t at = 0; at < data.size(); at += piece)
            hash.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(hash.digest(), whole) << "pieces of " << piece;
    }
    // One flipped bit in the middle must change the digest, or the equalities above would also
    // hold for a hash that skips part of its input.
    data[500] ^= 1;
    EXPECT_NE(Hash::of(data.data(), data.size()), whole);
}

TEST(Options, ParsesTheCommandLine)
{
    // A row with ok set is checked field by field. For a refused row only the message counts,
    // because parse() throws before there are options to compare.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool noColor, forGui, verify;
        // A part of the error text that must appear in it, so the wording around it can change
        // without breaking the test.
        std::string source, target, message;
    } cases[] = {
        {{"--noColor", "--forGui", "--format", "a.iso", "/dev/sdb"}, true, true, true, true, "a.iso", "/dev/sdb", ""},
        {{"--format", "--no-verify", "a.iso", "t.img"}, true, false, false, false, "a.iso", "t.img", ""},
        {{"--format", "--", "-odd.iso", "t.img"}, true, false, false, true, "-odd.iso", "t.img", ""},
        {{"--format", "a.iso"}, false, false, false, true, "", "", "exactly SOURCE and TARGET"},
        {{"--format", "a", "b", "c"}, false, false, false, true, "", "", "got 3"},
        {{"a.iso", "t.img"}, false, false, false, true, "", "", "--format"},
        {{"--colour", "--format", "a", "b"}, false, false, false, true, "", "", "unknown option '--colour'"},
        // Control characters are shown escaped: the message stays one line.
        {{"--a\nb\x1b[31m\t", "--format", "a", "b"}, false, false, false, true, "", "",
         "unknown option '--a\\nb\\x1b[31m\\t'"},
        {{"--regional-settings=fr\nFR", "--format", "a", "b"}, false, false, false, true, "", "", "not 'fr\\nFR'"},
        {{}, false, false, false, true, "", "", "try 'quillon --help'"},
    };
    // The arguments joined by spaces serve as the row's name in failure messages.
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args)
            name += a + " ";
        try {
            Options o = Options::parse(c.args);
            // Reached only when parse() returned, so a row that should have been refused fails
            // here and not in the handler.
            EXPECT_TRUE(c.ok) << name;
            EXPECT_EQ(o.noColor, c.noColor) << name;
            EXPECT_EQ(o.forGui, c.forGui) << name;
            EXPECT_EQ(o.verify, c.verify) << name;
            EXPECT_EQ(o.source, c.source) << name;
            EXPECT_EQ(o.target, c.target) << name;
        } catch (const InstallerError& error) {
            EXPECT_FALSE(c.ok) << name << error.what();
            // Each refusal of the command line has to carry the Usage exit code, whatever its
            // reason.
            EXPECT_EQ(error.code(), ExitCode::Usage) << name;
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << name << error.what();
        }
    }
    // These two are accepted alone, without --format, SOURCE or TARGET, which the rows above show
    // to be required otherwise.
    EXPECT_TRUE(Options::parse({"--help"}).help);
    EXPECT_TRUE(Options::parse({"--version"}).version);
}

// A label has at most 11 characters, so the first id is cut after "CCCOMA_X64F". Letters go to
// upper case, and a character that is not allowed becomes one underscore, even Ü with its two
// UTF-8 bytes. Trailing spaces are dropped, and an id with nothing usable in it gives "WINDOWS".
TEST(Formatter, VolumeLabelFromTheVolumeId)
{
    struct Case {
        const char* id;
        const char* label;
    } cases[] = {
        {"CCCOMA_X64FRE_EN-US_DV9", "CCCOMA_X64F"},
        {"win10", "WIN10"},
        {"a.b:c*d?e", "A_B_C_D_E"},
        {"Ünïcode", "_N_CODE"},
        {"SHORT   ", "SHORT"},
        {"", "WINDOWS"},
        {"...", "WINDOWS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatter::volumeLabel(c.id), c.label) << '"' << c.id << '"';
}

// An empty result means that the name is not a partition's. Where the disk's own name ends in a
// digit, a "p" has to stand before the partition number: nvme0n1p2 belongs to nvme0n1, but nvme0n1
// is itself a whole disk.
TEST(TargetDisk, PartitionNamesAndTheirDisks)
{
    struct Case {
        const char* name;
        const char* disk;
    } cases[] = {
        {"/dev/sdb1", "/dev/sdb"},     {"/dev/sdab12", "/dev/sdab"},       {"/dev/vda3", "/dev/vda"},
        {"/dev/xvdb1", "/dev/xvdb"},   {"/dev/nvme0n1p2", "/dev/nvme0n1"}, {"/dev/mmcblk0p1", "/dev/mmcblk0"},
        {"/dev/loop3p1", "/dev/loop3"}, {"/dev/sdb", ""},                  {"/dev/nvme0n1", ""},
        {"/dev/mmcblk0", ""},          {"/dev/loop3", ""},                  {"/tmp/stick1.img", ""},
        {"/dev/sr0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetDisk::diskOfPartitionName(c.name), c.disk) << c.name;
}

// Zero means that the name gives no sequence number. The folder must be called exactly by-diskseq,
// and the number must be plain decimal to the end of the name, so a leading zero, a trailing
// letter or a slash all give 0.
TEST(TargetDisk, DiskSequenceNumberFromTheListedName)
{
    struct Case {
        const char* name;
        std::uint64_t sequence;
    } cases[] = {
        {"/dev/disk/by-diskseq/13", 13}, {"/run/x/by-diskseq/7", 7},     {"by-diskseq/42", 42},
        {"/dev/disk/by-diskseq/013", 0}, {"/dev/disk/by-diskseq/", 0},   {"/dev/disk/by-diskseq/1x", 0},
        {"/dev/disk/by-diskseq/1/", 0},  {"/tmp/not-by-diskseq/5", 0},   {"/dev/sdb", 0},
        {"/dev/disk/by-id/usb-X", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetDisk::diskSequenceOfName(c.name), c.sequence) << c.name;
}

TEST(InvokingUser, ThePkexecOrSudoUserElseRoot)
{
    // Only root can take on another user's rights, which the open() check below depends on, so the
    // test stops here otherwise.
    ASSERT_EQ(getuid(), 0u) << "the installer's tests run as root";
    // PKEXEC_UID wins when both are set: "1000" with "65534" gives 1000. An empty value counts as
    // unset and gives root, while text that is not a plain number is refused instead of falling
    // back to root.
    struct Case {
        const char* pkexec;
        const char* sudo;
        long long uid; ///< -1: refused
    } cases[] = {
        {nullptr, nullptr, 0}, {"65534", nullptr, 65534}, {nullptr, "65534", 65534}, {"1000", "65534", 1000},
        {"", nullptr, 0},      {"12x", nullptr, -1},      {nullptr, "-1", -1},       {nullptr, "+5", -1},
    };
    for (const auto& c : cases) {
        // A null value removes the variable, so neither the previous row nor the environment the
        // tests were started from can leak into this one.
        auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
        set("PKEXEC_UID", c.pkexec);
        set("SUDO_UID", c.sudo);
        // With SUDO_GID gone, the group checked below cannot have come from the environment.
        unsetenv("SUDO_GID");
        std::string name = std::string(c.pkexec ? c.pkexec : "-") + "/" + (c.sudo ? c.sudo : "-");
        // Refused rows end here, as there is no user to look at.
        if (c.uid < 0) {
            EXPECT_THROW(InvokingUser::fromEnvironment(), InstallerError) << name;
            continue;
        }
        InvokingUser user = InvokingUser::fromEnvironment();
        EXPECT_EQ(user.uid, uid_t(c.uid)) << name;
        if (c.uid == 65534) {
            EXPECT_EQ(user.gid, 65534u) << name << ": nobody's group, from the user database";
            // A file only root may read: the user's open must be refused.
            char secret[] = "/tmp/quillon-secret.XXXXXX";
            // mkstemp() replaces the X's in place, which is why the name is a writable array, and
            // creates the file with mode 0600 for its owner, root.
            int made = mkstemp(secret);
            ASSERT_GE(made, 0);
            close(made);
            int error = 0;
            // The open is passed as a callable because it has to run while the user's rights are
            // in force. The errno of a failed call comes back through the second argument.
            int fd = user.open([&] { return open(secret, O_RDONLY | O_CLOEXEC); }, error);
            unlink(secret);
            EXPECT_EQ(fd, -1) << name << ": opened with root's rights";
            EXPECT_EQ(error, EACCES) << name;
        }
    }
    // The variables belong to the whole process, so they are cleared for the tests that run after
    // this one.
    unsetenv("PKEXEC_UID");
    unsetenv("SUDO_UID");
}

TEST(Partitioner, MbrReadBySfdiskWithTheKnownCHS)
{
    char dir[] = "/tmp/quillon-mbr.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string image = std::string(dir) + "/disk.img";
    // CHS on 255 heads and 63 sectors: LBA 2048 is 0/32/33 (bytes head,
    // sector | cylinder bits 8-9 << 6, cylinder low). A 4 GiB disk ends at
    // LBA 8388607 = 522/42/32, which needs cylinder bit 9; past cylinder 1023
    // the fields say 1023/254/63 ("use LBA").
    struct Case {
        // The partition starts at sector 2048 and takes the rest of the disk: 64 MiB is 131072
        // sectors, which leaves 129024. On the 3 TiB disk it is cut so that it ends at sector
        // 2^32, the limit of the 32-bit fields.
        std::uint64_t bytes;
        std::uint64_t sectors;
        // In the order of the bytes on disk. The 64 MiB disk ends at LBA 131071, which is 8 *
        // 16065 + 40 * 63 + 31: cylinder 8, head 40, and sector 32 because sectors count from 1.
        std::array<int, 3> endChs;
    } cases[] = {
        {64ull << 20, (64ull << 20) / 512 - 2048, {40, 32, 8}},
        {(64ull << 20) + 300, (64ull << 20) / 512 - 2048, {40, 32, 8}}, // a tail that is not a whole sector
        {4ull << 30, (4ull << 30) / 512 - 2048, {42, 32 | 2 << 6, 522 & 0xff}},
        {16ull << 30, (16ull << 30) / 512 - 2048, {0xfe, 0xff, 0xff}},
        {3ull << 40, 0x100000000ull - 2048, {0xfe, 0xff, 0xff}}, // past what an MBR addresses
    };
    for (const auto& c : cases) {
        // O_TRUNC drops the previous row's table. The ftruncate() below then sets the size without
        // writing data, so even the 3 TiB image takes next to no room.
        int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(c.bytes)), 0);
        // Bytes left where boot code goes, so that the check for zeros below proves partition()
        // cleared them and did not just find an empty image.
        ASSERT_EQ(pwrite(fd, "old boot code", 13, 0), 13);
        Partitioner::partition(fd, c.bytes);
        unsigned char mbr[512];
        ASSERT_EQ(pread(fd, mbr, 512, 0), 512);
        // partition() borrows the descriptor, and the caller goes on using it and closes it.
        EXPECT_EQ(fcntl(fd, F_GETFD) >= 0, true) << "the descriptor was closed";
        close(fd);
        // Only the 440 bytes of boot code are compared, since the disk signature follows them.
        EXPECT_EQ(std::vector<unsigned char>(mbr, mbr + 440), std::vector<unsigned char>(440, 0))
            << c.bytes << ": the boot code goes in last";
        // The first of the four partition entries. Its start CHS is in bytes 1 to 3 and its end
        // CHS in bytes 5 to 7, with the type byte between them.
        const unsigned char* entry = mbr + 446;
        EXPECT_EQ(std::vector<int>(entry + 1, entry + 4), (std::vector<int>{32, 33, 0})) << c.bytes << ": start CHS";
        EXPECT_EQ(std::vector<int>(entry + 5, entry + 8), std::vector<int>(c.endChs.begin(), c.endChs.end()))
            << c.bytes << ": end CHS";
        int status = 0;
        // A second reader of the table, independent of the installer's code, so a mistake shared
        // by the writer and this test would still show.
        const std::string text = runCommand("sfdisk --dump " + shellQuote(image) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        // sfdisk pads its columns with spaces. Without them the text can be searched for one fixed
        // string.
        std::string compact;
        for (char ch : text)
            if (ch != ' ')
                compact += ch;
        EXPECT_NE(compact.find("label:dos"), std::string::npos) << text;
        EXPECT_NE(compact.find("start=2048,size=" + std::to_string(c.sectors) + ",type=c,bootable"),
                  std::string::npos)
            << c.bytes << "\n"
            << text;
        // The size computed from the disk's bytes alone must equal what was written: 129024 * 512
        // = 66060288 for the 64 MiB disk.
        EXPECT_EQ(Partitioner::partitionBytes(c.bytes), c.sectors * 512);
    }
    std::remove(image.c_str());
    rmdir(dir);
}

TEST(Installer, SizeEstimatesAgainstARealFileSystem)
{
    char dir[] = "/tmp/quillon-size.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string image = std::string(dir) + "/disk.img";
    // The capacity estimate must never promise more than mkfs.fat gives.
    for (std::uint64_t mb : {34ull, 64ull, 300ull, 1024ull, 9000ull, 20000ull, 40000ull}) {
        std::uint64_t disk = mb << 20;
        // truncate would keep the bytes of an existing image, and the next volume would then be
        // made over the remains of the last one.
        std::remove(image.c_str());
        ASSERT_EQ(std::system(("truncate -s " + std::to_string(disk) + " " + image).c_str()), 0);
        std::uint64_t partition = Partitioner::partitionBytes(disk);
        // No source file takes part here, so the target gets an all-zero stat for it.
        struct stat noSource {};
        TargetDisk target(image, InvokingUser::forUid(0, 0), noSource);
        // The order matters from here on: acquire() comes before the descriptor is used, the
        // partition before the format, and the format before the layout is read back from the
        // image.
        target.acquire([](const std::string&) {});
        Partitioner::partition(target.fd(), disk);
        Formatter::format(target, partition, "TEST", {});
        // The zeros written ahead of mkfs.fat cover its tables and stop
        // close after them.
        Fat32Layout layout = Fat32Layout::read(target.fd(), Partitioner::partitionStart, ExitCode::Internal);
        // The length from the start of the partition to the end of the root folder's cluster,
        // which is everything a new volume needs to have in order.
        std::uint64_t tables = layout.clusterStart(layout.rootCluster) + layout.clusterBytes() - layout.offset;
        EXPECT_GE(Formatter::tableBytes(partition), tables) << mb << " MiB";
        // The zeros may reach past the tables by a thirty-second of their length and two clusters,
        // which keeps the time spent on writing them in proportion.
        EXPECT_LE(Formatter::tableBytes(partition), tables + tables / 32 + 2 * layout.clusterBytes()) << mb << " MiB";
        Fat32Writer writer(target.fd(), Partitioner::partitionStart);
        std::uint64_t real = writer.freeBytes() + writer.bytesPerCluster(); // the root folder's cluster
        std::uint64_t estimate = Installer::capacityBytes(partition);
        EXPECT_EQ(writer.bytesPerCluster(), Formatter::defaultClusterBytes(partition)) << mb << " MiB";
        // Together the two bounds keep the estimate between 98 and 100 percent of the real space.
        // Too high, and a copy could run out of room; too low, and a stick that is large enough
        // would be turned away.
        EXPECT_LE(estimate, real) << mb << " MiB";
        EXPECT_GE(estimate, real - real / 50) << mb << " MiB: too pessimistic";

        if (mb == 64) {
            // Needed bytes: a folder of long names sharing a prefix, and files of awkward sizes.
            std::vector<UdfSource::Entry> entries{{"Long Folder Name", true, 0}};
            // Sizes run from 0 to 1999 bytes: file 54 has 1998, and file 55 wraps round to 35.
            // Most leave a cluster partly filled, and the empty first file needs a folder entry
            // but no data.
            for (int i = 0; i < 300; ++i)
                entries.push_back({"Long Folder Name/a rather long file name number " + std::to_string(i) + ".txt",
                                   false, std::uint64_t(i * 37 % 2000)});
            Copier copier(writer, target.fd(), nullptr);
            std::uint64_t before = writer.freeBytes();
            for (const auto& entry : entries) {
                if (entry.isDirectory)
                    copier.directory(entry.path);
                else
                    copier.addFile(entry.path, std::string(entry.size, 'x'));
            }
            // The free space is read again only after finish(), so whatever finishing takes up is
            // counted as used.
            writer.finish();
            std::uint64_t used = before - writer.freeBytes();
            std::uint64_t needed = Installer::neededBytes(entries, writer.bytesPerCluster());
            // The need must never be put below what the copy really took, and may exceed it by a
            // tenth and four clusters at most.
            EXPECT_GE(needed, used);
            EXPECT_LE(needed, used + used / 10 + 4 * writer.bytesPerCluster());
        }
    }
    EXPECT_EQ(Installer::capacityBytes(Partitioner::partitionBytes(20ull << 20)), 0u) << "too small for FAT32";
    std::remove(image.c_str());
    rmdir(dir);
}

TEST(Command, RunsAndReports)
{
    // Standard output and standard error arrive in one string, in the order written, and a
    // non-zero exit status is returned rather than thrown.
    Command::Result ok = Command::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(ok.status, 3);
    EXPECT_EQ(ok.output, "out\nerr\n");
    int ticks = 0;
    // Only a lower limit is checked, because the number of ticks in 0.6 seconds depends on how
    // busy the machine is.
    Command::run({"sleep", "0.6"}, [&] { ++ticks; });
    EXPECT_GE(ticks, 1) << "the tick runs while waiting";
    try {
        // A program that cannot be started is an exception, unlike one that runs and fails, and
        // the error has to name it.
        Command::run({"quillon-no-such-program"});
        ADD_FAILURE() << "no error for a missing program";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.code(), ExitCode::Internal);
        EXPECT_NE(std::string(error.what()).find("quillon-no-such-program"), std::string::npos);
    }
}

TEST(LibraryLog, CatchesWhatIsPrintedOnStandardErrorWhileItLives)
{
    // Standard error made a pipe of our own, to see what gets past.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Kept so that the real standard error can be put back once the pipe has served.
    int savedStderr = dup(2);
    dup2(pipeFds[1], 2);
    std::string caught, again, nested;
    // Starts as true so that the check below passes only if any() really returned false.
    bool anyAfterTake = true;
    {
        LibraryLog log;
        std::fputs("udfread ERROR: empty directory file", stderr); // no line end, as libudfread does
        {
            LibraryLog inner; // shares the outer buffer
            std::fputs("\nsecond\xff line\n", stderr);
        }
        // Takes the text of both logs, since the inner one wrote to the same buffer, and leaves
        // that buffer empty.
        caught = log.take();
        anyAfterTake = log.any();
        std::fputs("more", stderr);
        again = log.take();
    }
    // The log is gone by now, so this goes to the pipe, which was standard error before the log
    // took over.
    std::fputs("after", stderr);
    // Restoring descriptor 2 and closing pipeFds[1] removes the last write ends. The read() below
    // then returns even if nothing was printed, instead of waiting for ever.
    dup2(savedStderr, 2);
    close(savedStderr);
    close(pipeFds[1]);
    char buffer[256];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    EXPECT_EQ(caught, "udfread ERROR: empty directory file\nsecond\xff line\n");
    EXPECT_FALSE(anyAfterTake);
    EXPECT_EQ(again, "more") << "what comes after a take() lands at the start again";
    // A failed read() gives -1, which would become a huge length as a size_t, so it is raised to 0
    // first.
    EXPECT_EQ(std::string(buffer, std::size_t(std::max<ssize_t>(n, 0))), "after") << "only what came after got out";
    // The line end in the middle becomes a space, the one at the end goes, and the invalid byte
    // 0xff leaves no trace.
    EXPECT_EQ(LibraryLog::oneLine(caught), "udfread ERROR: empty directory file second line");
    // The limit includes the dots: 7 letters and 3 dots make 10.
    EXPECT_EQ(LibraryLog::oneLine(std::string(300, 'a'), 10), "aaaaaaa...");
}

TEST(Inspection, RefusesTreesFat32CannotHold)
{
    using Tree = std::vector<UdfSource::Entry>;
    // Builds a folder with `count` empty files named F0, F1 and so on; an empty folder name puts
    // them in the root. The folder's own entry comes first, as a parent has to be in the tree.
    auto files = [](const std::string& folder, std::size_t count) {
        Tree tree;
        if (!folder.empty())
            tree.push_back({folder, true, 0});
        for (std::size_t i = 0; i < count; ++i) // 8.3 names in upper case: one entry each
            tree.push_back({(folder.empty() ? "" : folder + "/") + "F" + std::to_string(i), false, 0});
        return tree;
    };
    // A folder holds at most 65536 entries. In the root, 65535 files and the label reach that;
    // elsewhere 65534 files with "." and ".." do, so one more file is refused in either place. For
    // names that clash, the message gives the later one first.
    struct Case {
        const char* name;
        Tree tree;
        const char* refusal; ///< nullptr: accepted
    } cases[] = {
        {"a plain tree", {{"sources", true, 0}, {"sources/install.wim", false, 9}, {"Ümlaut ü.txt", false, 1}}, nullptr},
        {"folders differing in case", {{"Dir", true, 0}, {"dir", true, 0}}, "dir and Dir differ only in case"},
        {"a file and a folder", {{"boot", true, 0}, {"BOOT", false, 1}}, "BOOT and boot differ only in case"},
        {"non-ASCII case", {{"Über", false, 1}, {"über", false, 1}}, "über and Über differ only in case"},
        {"one name twice", {{"a.txt", false, 1}, {"a.txt", false, 1}}, "a.txt is there twice"},
        {"same name, other folders", {{"a", true, 0}, {"b", true, 0}, {"a/x", false, 1}, {"b/X", false, 1}}, nullptr},
        {"a colon", {{"a:b", false, 1}}, "the character :"},
        {"a backslash", {{"sources", true, 0}, {"sources/a\\b", false, 1}}, "sources/a\\b"},
        {"a control character", {{"tab\there", false, 1}}, "a control character"},
        {"a trailing space", {{"name ", false, 1}}, "ends with a dot or a space"},
        {"a parent missing", {{"nowhere/file", false, 1}}, "not there"},
        // The root holds the volume label, other folders "." and "..".
        {"a full root", files("", 65535), nullptr},
        {"an overfull root", files("", 65536), "The folder / has more entries"},
        {"a full folder", files("crowded", 65534), nullptr},
        {"an overfull folder", files("crowded", 65535), "The folder crowded has more entries"},
    };
    for (const auto& c : cases) {
        try {
            Inspection::checkTree(c.tree);
            EXPECT_EQ(c.refusal, nullptr) << c.name << ": accepted";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::BadSource) << c.name;
            // This has to stop the test, because find() below must not be given a null pointer.
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << c.name << ": " << error.what();
        }
    }
    // Long names take one entry per 13 characters besides the short one.
    EXPECT_EQ(Inspection::entrySlots("SETUP.EXE"), 1u);
    EXPECT_EQ(Inspection::entrySlots("setup.exe"), 1u); // the NT case bits keep it
    EXPECT_EQ(Inspection::entrySlots("Setup.exe"), 2u);
    // 27 characters need three long-name entries, and the short name makes four. Setup.exe needs
    // one besides its short name because its mixed case cannot be kept in the case bits.
    EXPECT_EQ(Inspection::entrySlots("a rather long file name.txt"), 4u);
}

TEST(Inspection, RefusesFilesWhoseClusterChainWouldBeFourGiB)
{
    const std::uint64_t fourGiB = 1ull << 32;
    struct Case {
        // What counts is the size rounded up to whole clusters. With 4096-byte clusters, 4 GiB -
        // 4096 is an exact fit and passes, while one byte more rounds up to 4 GiB and is refused,
        // although the size itself still fits in 32 bits.
        std::uint64_t size, cluster;
        bool refused;
    } cases[] = {
        {fourGiB - 1, 4096, true},          {fourGiB - 4096, 4096, false}, {fourGiB - 4095, 4096, true},
        {fourGiB - 32768, 32768, false},    {fourGiB - 32767, 32768, true}, {fourGiB - 32768, 512, false},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.onStick = {{"sources", true, 0}, {"sources/big.dat", false, c.size}};
        // Set in the handler and compared after it, so that one check covers both a missing
        // refusal and an unwanted one.
        bool refused = false;
        try {
            Inspection::checkClusterChains(plan, c.cluster);
        } catch (const InstallerError& error) {
            refused = true;
            EXPECT_EQ(error.code(), ExitCode::BadSource);
            // The message gives the exact size and not the rounded one, so that the user can
            // recognise the file.
            EXPECT_NE(std::string(error.what()).find("sources/big.dat is " + std::to_string(c.size) + " bytes"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(refused, c.refused) << c.size << " bytes in clusters of " << c.cluster;
    }
}
