// The writer and reader threads of the target's file data: the bytes land
// where they belong with direct I/O and without, a tail is padded only within
// its room, write errors and short writes are reported, and stopping half way
// (blocks still queued) neither hangs nor leaves a volume that looks written.
#include "InstallerErrors.h"
#include "PseudoRandom.h"
#include "TempDir.h"
#include "TestCommands.h"
#include "installer/base/InstallerError.h"
#include "installer/blockdev/DirectReader.h"
#include "installer/blockdev/DirectWriter.h"
#include "installer/blockdev/DiskIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::size_t block = DirectWriter::blockBytes;

std::string pattern(std::size_t size, unsigned seed) { return pseudoRandomBytes(size, seed); }

/// A file of `size` bytes of 0xAA, open read-write.
struct Scratch {
    TempDir dir;
    std::string path = dir.path() + "/target.img";
    int fd = -1;
    explicit Scratch(std::size_t size)
    {
        dir.write("target.img", std::string(size, '\xAA'));
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Scratch() { ::close(fd); }
    std::string bytes(std::uint64_t position, std::size_t length) const
    {
        std::string out(length, '\0');
        EXPECT_EQ(::pread(fd, &out[0], length, off_t(position)), ssize_t(length));
        return out;
    }
};

bool directIoWorksHere()
{
    Scratch probe(diskio::directAlignment);
    return diskio::reopenDirect(probe.fd).valid();
}

/// Pages of the file's range that sit in the page cache.
std::size_t cachedPages(int fd, std::uint64_t position, std::size_t length)
{
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, off_t(position));
    if (map == MAP_FAILED)
        return ~std::size_t(0);
    std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    std::size_t count = 0;
    if (::mincore(map, length, resident.data()) == 0)
        for (unsigned char r : resident)
            count += r & 1;
    ::munmap(map, length);
    return count;
}

/// Lowers the file size limit for a scope, as a full disk would stop writes.
struct FileSizeLimit {
    rlimit previous{};
    void (*previousHandler)(int);
    explicit FileSizeLimit(std::uint64_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};

} // namespace

TEST(DirectWriter, PutsEveryRunWhereItBelongsAndPadsOnlyWithinItsRoom)
{
    const std::size_t a = diskio::directAlignment;
    struct Case {
        const char* name;
        std::uint64_t position;
        std::size_t length;
        std::uint64_t room; ///< bytes the run may cover
        std::size_t slice;  ///< bytes per append
    } cases[] = {
        {"one byte, a cluster of room", a, 1, a, 1},
        {"ends mid-block, padded", 2 * a, a + 123, 2 * a, 1000},
        {"ends mid-block, no room to pad", 2 * a, a + 123, a + 123, 1000},
        {"exactly one alignment unit", 8 * a, a, a, 4096},
        {"one write block exactly", 16 * a, block, block, 65536 + 3},
        {"several blocks and a tail", 16 * a, 2 * block + 517, 2 * block + a, 999999},
        {"several blocks, tail without room", 16 * a, 2 * block + 517, 2 * block + 517, 65536},
        {"unaligned start", 3 * 512, 3 * block + 7, 3 * block + a, 1 << 20},
        {"empty run", 4 * a, 0, 0, 1},
    };
    for (DirectIo tryDirect : {DirectIo::Try, DirectIo::Never}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tryDirect == DirectIo::Try ? ", direct" : ", page cache"));
            const std::size_t fileBytes = std::size_t(c.position + c.room + 2 * a);
            Scratch target(fileBytes);
            const std::string data = pattern(c.length, unsigned(c.length + c.position));
            {
                DirectWriter writer(target.fd, tryDirect);
                if (tryDirect == DirectIo::Never) {
                    EXPECT_FALSE(writer.direct());
                }
                writer.begin(c.position, c.room, "the test run");
                for (std::size_t at = 0; at < data.size(); at += c.slice)
                    writer.append(data.data() + at, std::min(c.slice, data.size() - at));
                writer.end();
                writer.flush();
            }
            EXPECT_TRUE(target.bytes(c.position, c.length) == data);
            // Padding (zeros) reaches at most the next alignment unit and stays
            // inside the room; nothing else changes.
            const std::uint64_t end = c.position + c.length;
            const std::uint64_t padEnd = std::min(c.position + c.room, (end + a - 1) / a * a);
            std::string pad = target.bytes(end, std::size_t(padEnd - end));
            EXPECT_TRUE(pad.find_first_not_of(std::string(1, '\0')) == std::string::npos ||
                        pad.find_first_not_of('\xAA') == std::string::npos);
            EXPECT_EQ(target.bytes(padEnd, std::size_t(c.position + c.room - padEnd)),
                      std::string(std::size_t(c.position + c.room - padEnd), '\xAA'));
            EXPECT_EQ(target.bytes(0, std::size_t(c.position)), std::string(std::size_t(c.position), '\xAA'));
            std::uint64_t after = c.position + c.room;
            EXPECT_EQ(target.bytes(after, std::size_t(fileBytes - after)),
                      std::string(std::size_t(fileBytes - after), '\xAA'));
        }
    }
}

TEST(DirectWriter, AlignedRunsBypassThePageCache)
{
    Scratch target(2 * block);
    if (!directIoWorksHere())
        GTEST_SKIP() << "the test folder's file system has no direct I/O";
    posix_fadvise(target.fd, 0, 0, POSIX_FADV_DONTNEED);
    const std::string data = pattern(block + 4096, 9);
    DirectWriter writer(target.fd);
    EXPECT_TRUE(writer.direct());
    writer.begin(0, 2 * block, "the test run");
    writer.append(data.data(), data.size());
    writer.end();
    writer.flush();
    EXPECT_EQ(cachedPages(target.fd, 0, data.size()), 0u);
    EXPECT_TRUE(target.bytes(0, data.size()) == data);
}

TEST(DirectWriter, ReportsAWriteErrorAndAShortWriteAsWriteErrors)
{
    // The limit cuts the second block short; the write after it fails.
    const std::uint64_t limit = block + 64 * 1024;
    for (DirectIo tryDirect : {DirectIo::Try, DirectIo::Never}) {
        SCOPED_TRACE(tryDirect == DirectIo::Try ? "direct" : "page cache");
        Scratch target(0);
        const std::string data = pattern(3 * block, 3);
        std::string message;
        ExitCode code = codeOf(
            [&] {
                FileSizeLimit full(limit);
                DirectWriter writer(target.fd, tryDirect);
                writer.begin(0, data.size(), "sources/install.wim");
                writer.append(data.data(), data.size());
                writer.end();
                writer.flush();
            },
            &message);
        EXPECT_EQ(code, ExitCode::WriteError);
        EXPECT_NE(message.find("Writing sources/install.wim failed: "), std::string::npos) << message;
        EXPECT_TRUE(target.bytes(0, std::size_t(limit)) == data.substr(0, std::size_t(limit)))
            << "what fitted was written";
    }
}

// A stick that went away is named as such, with what the user must do; any
// other error is the system's own word for it.
TEST(DiskIo, AWriteErrorSaysWhatHappenedToTheStick)
{
    const std::string file = "sources/install.wim";
    for (int error : {ENODEV, ENXIO, ENOMEDIUM, ESHUTDOWN}) {
        std::string message = messageOf([&] { diskio::writeFailed(-1, file, error); }, ExitCode::WriteError);
        EXPECT_EQ(message.rfind("Writing " + file + " failed: the stick was removed or stopped answering (" +
                                    errnoText(error) + ").",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("start a new run."), std::string::npos) << message;
    }
    struct Case {
        int error;
        std::string message;
    } cases[] = {
        {EIO, "Writing " + file + " failed: " + errnoText(EIO) + "."},
        {ENOSPC, "Writing " + file + " failed: " + errnoText(ENOSPC) + "."},
        {0, "Writing " + file + " failed: the target took no more data."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { diskio::writeFailed(-1, file, c.error); }, ExitCode::WriteError), c.message);
}

// A pulled stick may fail its writes with ENOSPC or EIO: a disk that has no
// size any more, to the descriptor still open on it, is named as gone.
TEST(DiskIo, ADiskThatLostItsSizeIsAGoneStick)
{
    TempDir dir;
    const std::string backing = dir.path() + "/stick.img";
    ASSERT_EQ(runCommand("truncate -s 8M " + shellQuote(backing)), "");
    int status = 0;
    std::string loop = runCommand("losetup -f --show " + shellQuote(backing), &status);
    ASSERT_EQ(status, 0) << loop;
    loop.erase(loop.find_last_not_of('\n') + 1);
    int fd = open(loop.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(diskio::deviceGone(fd));
    EXPECT_EQ(messageOf([&] { diskio::writeFailed(fd, "boot/bcd", ENOSPC); }, ExitCode::WriteError),
              "Writing boot/bcd failed: " + errnoText(ENOSPC) + ".");
    // The stick's size drops to nothing, as a pulled one's does.
    ASSERT_EQ(runCommand("truncate -s 0 " + shellQuote(backing) + " && losetup -c " + loop, &status), "");
    EXPECT_TRUE(diskio::deviceGone(fd));
    std::string message = messageOf([&] { diskio::writeFailed(fd, "boot/bcd", ENOSPC); }, ExitCode::WriteError);
    EXPECT_NE(message.find("the stick was removed or stopped answering (" + errnoText(ENOSPC) + ")"), std::string::npos)
        << message;
    close(fd);
    runCommand("losetup -d " + loop);
    EXPECT_EQ(loopDevicesLeftOver(backing), "");
}

TEST(DirectReader, HandsOutThePlannedBytesInOrderWithAndWithoutDirectIo)
{
    const std::size_t a = diskio::directAlignment;
    Scratch target(0);
    const std::string content = pattern(4 * block + 3 * a, 6);
    ASSERT_EQ(::pwrite(target.fd, content.data(), content.size(), 0), ssize_t(content.size()));
    struct Want {
        std::uint64_t position;
        std::uint64_t length;
    };
    // Adjacent ranges (read as one), a gap, an unaligned range, a range
    // longer than a block, and reads that skip bytes within ranges.
    const std::vector<DirectReader::Range> ranges = {
        {0, a}, {a, 2 * a}, {5 * a, a}, {6 * a + 100, 900}, {8 * a, 2 * block + a}};
    const std::vector<Want> reads = {{0, 10}, {a - 1, 2 * a + 1}, {5 * a, a}, {6 * a + 100, 900},
                                     {8 * a, block + 5}, {8 * a + block + 9, block}};
    for (DirectIo tryDirect : {DirectIo::Try, DirectIo::Never}) {
        SCOPED_TRACE(tryDirect == DirectIo::Try ? "direct" : "page cache");
        DirectReader reader(target.fd, ranges, tryDirect);
        for (const Want& want : reads) {
            std::string got;
            reader.read(want.position, want.length, "the test file",
                        [&](const void* p, std::size_t n) { got.append(static_cast<const char*>(p), n); });
            EXPECT_TRUE(got == content.substr(std::size_t(want.position), std::size_t(want.length)))
                << "at " << want.position;
        }
    }
}

TEST(DirectReader, AReadPastTheEndOfTheTargetFailsVerification)
{
    Scratch target(diskio::directAlignment);
    DirectReader reader(target.fd, {{0, 4 * diskio::directAlignment}});
    std::string message;
    EXPECT_EQ(codeOf([&] { reader.read(0, 4 * diskio::directAlignment, "boot/bcd", [](const void*, std::size_t) {}); },
                     &message),
              ExitCode::VerifyFailed);
    EXPECT_NE(message.find("Reading boot/bcd back failed"), std::string::npos) << message;
}

// Bytes lent by another pool go to the target from their own block where
// they and the run are aligned, and are copied otherwise; either way they
// land where they belong, the tail padded as appended bytes are, and every
// lent block is given back once written, or once its write failed.
TEST(DirectWriter, WritesLentBytesInPlaceOrCopiedAndGivesThemBack)
{
    const std::size_t a = diskio::directAlignment;
    struct Case {
        const char* name;
        std::uint64_t position;
        std::size_t offset;  ///< of the lent bytes in their block
        std::size_t length;  ///< per lend
        std::size_t lends;
        std::size_t before;  ///< bytes appended ahead of the lent ones
    } cases[] = {
        {"aligned whole blocks", 16 * a, 0, block, 3, 0},
        {"aligned, a tail", 16 * a, 0, block + 517, 1, 0},
        {"bytes 2 KiB into their block", 16 * a, 2048, block - 2048, 2, 0},
        {"an unaligned run", 3 * 512, 0, block, 2, 0},
        {"after appended bytes", 16 * a, 0, a, 3, 100},
    };
    for (DirectIo tryDirect : {DirectIo::Try, DirectIo::Never}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tryDirect == DirectIo::Try ? ", direct" : ", page cache"));
            const std::size_t total = c.before + c.lends * c.length;
            const std::uint64_t room = (total + a - 1) / a * a;
            Scratch target(std::size_t(c.position + room + a));
            const std::string data = pattern(total, unsigned(total));
            std::atomic<std::size_t> givenBack{0}; // given back from the writer's threads
            {
                DirectWriter writer(target.fd, tryDirect);
                writer.begin(c.position, room, "the test run");
                writer.append(data.data(), c.before);
                for (std::size_t i = 0; i < c.lends; ++i) {
                    auto owned = std::shared_ptr<unsigned char>(diskio::alignedBuffer(c.offset + c.length).release(),
                                                                [&givenBack](unsigned char* p) {
                                                                    ++givenBack;
                                                                    diskio::FreeAligned()(p);
                                                                });
                    std::memcpy(owned.get() + c.offset, data.data() + c.before + i * c.length, c.length);
                    writer.lend(LentBytes(owned, owned.get() + c.offset), c.length);
                }
                writer.end();
                writer.flush();
                EXPECT_EQ(givenBack.load(), c.lends) << "lent blocks still held after the flush";
            }
            EXPECT_TRUE(target.bytes(c.position, total) == data);
            std::string pad = target.bytes(c.position + total, std::size_t(room - total));
            EXPECT_TRUE(pad.find_first_not_of(std::string(1, '\0')) == std::string::npos ||
                        pad.find_first_not_of('\xAA') == std::string::npos);
            EXPECT_EQ(target.bytes(c.position + room, a), std::string(a, '\xAA'));
        }
    }
    // A failed write gives its lent block back too, so its owner never waits for it.
    Scratch target(0);
    std::atomic<std::size_t> givenBack{0};
    ExitCode code = codeOf([&] {
        FileSizeLimit full(block / 2);
        DirectWriter writer(target.fd);
        writer.begin(0, 4 * block, "sources/install.wim");
        for (int i = 0; i < 4; ++i) {
            auto owned = std::shared_ptr<unsigned char>(diskio::alignedBuffer(block).release(),
                                                        [&givenBack](unsigned char* p) {
                                                            ++givenBack;
                                                            diskio::FreeAligned()(p);
                                                        });
            writer.lend(owned, block);
        }
        writer.flush();
    });
    EXPECT_EQ(code, ExitCode::WriteError);
    EXPECT_EQ(givenBack.load(), 4u);
}

// The reader goes on reading ahead while the caller holds lent blocks, into
// the blocks no one holds: a held block keeps its bytes.
TEST(DirectReader, ALentBlockKeepsItsBytesWhileHeld)
{
    Scratch target(0);
    const std::string content = pattern(12 * block + 2048, 8);
    ASSERT_EQ(::pwrite(target.fd, content.data(), content.size(), 0), ssize_t(content.size()));
    for (DirectIo tryDirect : {DirectIo::Try, DirectIo::Never}) {
        SCOPED_TRACE(tryDirect == DirectIo::Try ? "direct" : "page cache");
        struct Held {
            LentBytes bytes;
            std::size_t length;
            std::size_t at;
        };
        std::deque<Held> held;
        std::size_t at = 0, checked = 0;
        auto check = [&](const Held& piece) {
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(piece.bytes.get()), piece.length) ==
                        content.substr(piece.at, piece.length))
                << "at " << piece.at;
            checked += piece.length;
        };
        DirectReader reader(target.fd, {{0, content.size()}}, tryDirect);
        reader.readLent(0, content.size(), "the test file", [&](const LentBytes& bytes, std::size_t length) {
            held.push_back({bytes, length, at});
            at += length;
            if (held.size() > 3) {
                check(held.front());
                held.pop_front();
            }
        });
        for (const Held& piece : held)
            check(piece);
        EXPECT_EQ(checked, content.size());
        held.clear();
    }
}
