/*
 * Tests how WimFile splits a WIM into parts and how it checks them afterwards. makeWim captures
 * generated files with wimlib-imagex, splitInMemory collects the parts that split() hands to its
 * callback, and wimlibSplit gives the reference to compare them with. Further tests spoil the
 * parts and expect checkParts to name the culprit, or make split() fail and count how many parts
 * it had begun. For each part split() calls back with a name, a size and a fill function, and the
 * bytes flow when the callback runs fill with a sink.
 */
#include "PseudoRandom.h"
#include "SourceTestSupport.h"
#include "TempDir.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/wim/WimFile.h"
#include "installer/wim/WimPartLayout.h"

#include <wimlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;

/// Bytes that differ from file to file and do not repeat within one, so an
/// uncompressed WIM holds each stream at its full size.
std::string distinctBytes(std::uint64_t size, std::uint32_t seed) { return pseudoRandomBytes(std::size_t(size), seed); }

/// Captures files of the given sizes into an uncompressed WIM; returns its path.
std::string makeWim(const TempDir& dir, const std::vector<std::uint64_t>& sizes, const std::string& extra = "")
{
    std::string tree = dir.makeDir("tree");
    // File i gets seed i + 1. Tests rely on this to recreate a file's content, such as file3.bin
    // from seed 4.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        dir.write("tree/Windows/file" + std::to_string(i) + ".bin", distinctBytes(sizes[i], std::uint32_t(i + 1)));
    std::string wim = dir.path() + "/install.wim";
    int status = 0;
    // The extra options follow --compress=none, so a --compress among them overrides it.
    std::string out = runCommand("wimlib-imagex capture " + shellQuote(tree) + " " + shellQuote(wim) +
                                     " 'Windows Test' --compress=none " + extra + " 2>&1",
                                 &status);
    if (status != 0)
        throw std::runtime_error("wimlib-imagex capture failed: " + out);
    return wim;
}

} // namespace

namespace {

// size is what split() announced before the data came and bytes is what really arrived; they are
// kept apart so a test can compare them.
struct SplitPart {
    std::string name;
    std::uint64_t size = 0;
    std::string bytes;
};

/// Our split, each part caught in memory.
std::vector<SplitPart> splitInMemory(const std::string& wim, std::uint64_t limit)
{
    // The splitter reads the WIM's structure by path, while split() takes the data from a
    // descriptor that the caller opens and closes.
    WimFile splitter(wim);
    int fd = open(wim.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + wim);
    std::vector<SplitPart> parts;
    try {
        splitter.split(fd, 0, "install.swm", limit,
                       [&](const std::string& name, std::uint64_t size,
                           const std::function<void(const WimFile::Sink&)>& fill) {
                           // The part is added before fill runs, because the sink appends to
                           // parts.back(). A part can arrive in many pieces.
                           parts.push_back({name, size, ""});
                           fill([&](const void* p, std::size_t n) {
                               parts.back().bytes.append(static_cast<const char*>(p), n);
                           });
                       });
    } catch (...) {
        // Tests also call this with WIMs that split() refuses, so the descriptor is closed before
        // the error goes on.
        close(fd);
        throw;
    }
    close(fd);
    return parts;
}

/// wimlib's own split of `wim`, into `dir`: the parts' contents, in order.
std::vector<std::string> wimlibSplit(const std::string& wim, std::uint64_t limit, const std::string& dir)
{
    WIMStruct* raw = nullptr;
    if (wimlib_open_wim(wim.c_str(), 0, &raw) != 0)
        throw std::runtime_error("wimlib cannot open " + wim);
    // From here the handle is freed on every way out, including the throw below.
    std::unique_ptr<WIMStruct, decltype(&wimlib_free)> handle(raw, &wimlib_free);
    std::string base = dir + "/install.swm";
    if (wimlib_split(handle.get(), base.c_str(), limit, 0) != 0)
        throw std::runtime_error("wimlib cannot split " + wim);
    std::vector<std::string> parts;
    // Collects install.swm, install2.swm, install3.swm and so on up to the first missing name, so
    // dir must hold no parts of an earlier split.
    for (int i = 1;; ++i) {
        std::string path = dir + (i == 1 ? "/install.swm" : "/install" + std::to_string(i) + ".swm");
        if (access(path.c_str(), F_OK) != 0)
            return parts;
        parts.push_back(readFile(path));
    }
}

/// The GUID is new on every split; the rest must match to the byte.
std::string withoutGuid(const std::string& part) { return part.size() < 40 ? part : part.substr(0, 24) + part.substr(40); }

/// Sums of the stored sizes of the metadata and then of each further
/// resource in the order they lie in the WIM: the sizes a part reaches.
std::vector<std::uint64_t> partFillSteps(const std::string& wim)
{
    std::string bytes = readFile(wim);
    // The layout is built in two steps: the header tells where the table lies, and the table must
    // be set before resources() can list anything.
    WimPartLayout layout(bytes.substr(0, WimPartLayout::headerBytes));
    layout.setTable(bytes.substr(layout.tableOffset(), layout.tableSize()));
    std::uint64_t metadata = 0;
    std::vector<WimPartLayout::Resource> others;
    // All metadata is summed first, wherever it lies in the file.
    for (const auto& r : layout.resources()) {
        if (r.isMetadata())
            metadata += r.storedSize;
        else
            others.push_back(r);
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    // Each step adds one resource to the step before: metadata of 10 bytes and resources of 5 and
    // 7 give 10, 15 and 22.
    std::vector<std::uint64_t> steps{metadata};
    for (const auto& r : others)
        steps.push_back(steps.back() + r.storedSize);
    return steps;
}

/// A little-endian field of a part's header.
std::uint64_t headerField(const std::string& part, std::size_t at, int width)
{
    std::uint64_t value = 0;
    // Goes from the highest byte down; the cast to an unsigned byte keeps values from 0x80 up from
    // turning negative.
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(part[at + std::size_t(i)]);
    return value;
}

void writeParts(const std::string& dir, const std::vector<SplitPart>& parts)
{
    for (const auto& part : parts)
        writeFile(dir + "/" + part.name, part.bytes);
}

std::vector<std::string> partPaths(const std::string& dir, const std::vector<SplitPart>& parts)
{
    // Builds the same paths as writeParts, in the order of the parts, which is the order
    // checkParts is given them in.
    std::vector<std::string> paths;
    for (const auto& part : parts)
        paths.push_back(dir + "/" + part.name);
    return paths;
}

} // namespace

TEST(WimFile, PartsAreByteForByteWhatWimlibSplitWrites)
{
    // Files of distinct bytes, one of them twice (one resource, two
    // references), and a tiny one; captured as two images.
    std::vector<std::uint64_t> sizes{300 * KiB, 301 * KiB, 5, 302 * KiB, 900 * KiB, 303 * KiB, 304 * KiB};
    struct {
        const char* name;
        const char* options;
        bool boot; ///< image 2 marked bootable
    } wims[] = {
        {"uncompressed", "--compress=none", false},
        {"LZX", "--compress=lzx", false},
        {"XPRESS, bootable", "--compress=xpress", true},
    };
    for (const auto& w : wims) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        std::string wim = makeWim(dir, sizes, w.options);
        // Size and seed are those of file0, so the bytes are the same. It is written after the
        // first capture, so only the second image contains it.
        dir.write("tree/Windows/copy.bin", distinctBytes(300 * KiB, 1));
        int status = 0;
        std::string out = runCommand("wimlib-imagex append " + shellQuote(dir.path() + "/tree") + " " + shellQuote(wim) +
                                         " 'Second' " + (w.boot ? "--boot" : "") + " 2>&1",
                                     &status);
        ASSERT_EQ(status, 0) << out;
        // Measured after the append, so that the sums include the second image's metadata.
        std::vector<std::uint64_t> steps = partFillSteps(wim);
        // Limits at, just under and just over the sizes parts reach, one
        // under the largest resource, and one over the whole WIM.
        std::vector<std::uint64_t> limits{1, 400 * KiB, 10 * MiB};
        // The seven files of sizes have distinct contents, which makes eight steps with the
        // metadata, so index 5 exists.
        for (std::size_t i : {1, 3, 5}) {
            // One byte decides whether the next resource still fits, so an off-by-one in the
            // comparison with the limit would move a resource to another part.
            limits.push_back(steps[i] - 1);
            limits.push_back(steps[i]);
            limits.push_back(steps[i] + 1);
        }
        for (std::uint64_t limit : limits) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            // Each limit gets its own folder, since wimlibSplit would otherwise count parts left
            // by another limit.
            std::string wimlibDir = dir.makeDir("wimlib-" + std::to_string(limit));
            std::vector<std::string> expected = wimlibSplit(wim, limit, wimlibDir);
            std::vector<SplitPart> parts = splitInMemory(wim, limit);
            // Must stop the test on a mismatch, because the loop below uses the same index for
            // both lists.
            ASSERT_EQ(parts.size(), expected.size());
            for (std::size_t i = 0; i < parts.size(); ++i) {
                SCOPED_TRACE(parts[i].name);
                EXPECT_EQ(parts[i].name, i == 0 ? "install.swm" : "install" + std::to_string(i + 1) + ".swm");
                EXPECT_EQ(parts[i].size, parts[i].bytes.size());
                // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of
                // kilobytes of binary data.
                EXPECT_TRUE(withoutGuid(parts[i].bytes) == withoutGuid(expected[i])) << "differs from wimlib's part";
                // The GUID fills bytes 24 to 39 of the header, the range withoutGuid cuts out. All
                // parts must share it, as it marks them as one set.
                EXPECT_EQ(parts[i].bytes.substr(24, 16), parts[0].bytes.substr(24, 16)) << "one GUID for the set";
            }
            EXPECT_NE(parts[0].bytes.substr(24, 16), readFile(wim).substr(24, 16)) << "the original's GUID kept";
        }
    }
}

TEST(WimFile, PartsOpenAsTheWholeWimAndPassTheirCheck)
{
    TempDir dir;
    // Nine files of 300 KiB make 2700 KiB, which needs at least three parts of up to 1 MiB. The
    // seeds differ, so equal sizes do not merge into one resource.
    std::vector<std::uint64_t> sizes(9, 300 * KiB);
    sizes.push_back(5);
    std::string wim = makeWim(dir, sizes);
    std::vector<SplitPart> parts = splitInMemory(wim, 1 * MiB);
    ASSERT_GE(parts.size(), 3u);
    std::string out = dir.makeDir("out");
    writeParts(out, parts);

    int status = 0;
    // The pattern stays in single quotes so that the shell leaves it alone and wimlib-imagex
    // expands it itself.
    std::string ref = " --ref=" + shellQuote(out) + "/'install*.swm'";
    std::string verify = runCommand("wimlib-imagex verify " + shellQuote(out + "/install.swm") + ref + " 2>&1", &status);
    EXPECT_EQ(status, 0) << verify;
    // The folder tree is read from the first part and must be listed exactly as from the unsplit
    // WIM.
    std::string splitListing = runCommand("wimlib-imagex dir " + shellQuote(out + "/install.swm") + " 1" + ref, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(splitListing, runCommand("wimlib-imagex dir " + shellQuote(wim) + " 1"));
    std::string extracted = dir.makeDir("extracted");
    // Extracting one file shows that its data can be found across the set, not just that the parts
    // open.
    runCommand("wimlib-imagex extract " + shellQuote(out + "/install.swm") + " 1 /Windows/file3.bin --dest-dir=" +
                   shellQuote(extracted) + ref + " >/dev/null 2>&1",
               &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(extracted + "/file3.bin") == distinctBytes(300 * KiB, 4));

    std::vector<std::string> names;
    for (const auto& part : parts)
        names.push_back(part.name);
    WimFile splitter(wim);
    // The undamaged set must pass; the next test shows what makes the same check fail.
    EXPECT_NO_THROW(splitter.checkParts(partPaths(out, parts), names));
}

TEST(WimFile, CheckOfThePartsFindsWhatIsWrongWithThem)
{
    TempDir dir;
    std::string wim = makeWim(dir, {300 * KiB, 300 * KiB, 300 * KiB, 300 * KiB, 300 * KiB});
    // Two resources of 300 KiB fit under 700 KiB and a third does not, so five of them fall into
    // parts of two, two and one.
    std::vector<SplitPart> parts = splitInMemory(wim, 700 * KiB);
    ASSERT_EQ(parts.size(), 3u);
    // A second split of the same WIM differs from the first in its GUID alone, so only that can
    // give a mixed set away.
    std::vector<SplitPart> otherSet = splitInMemory(wim, 700 * KiB);
    TempDir otherDir;
    // Only the last file differs, by 1 KiB, so its third part takes the place of ours in one case
    // below.
    std::string otherWim = makeWim(otherDir, {300 * KiB, 300 * KiB, 300 * KiB, 300 * KiB, 301 * KiB});
    std::vector<SplitPart> otherWimParts = splitInMemory(otherWim, 700 * KiB);

    // Takes a copy and flips a single bit, leaving the length and the original part as they were.
    auto flip = [](std::string bytes, std::size_t at) {
        bytes[at] = char(bytes[at] ^ 0x40);
        return bytes;
    };
    // Where part 2's first table entry's hash lies: after its header and data.
    std::uint64_t table2 = headerField(parts[1].bytes, 56, 8);
    // The altered hash sits 30 bytes into a table entry, after 24 bytes of resource header, 2 of
    // part number and 4 of reference count. Altered parts carry size 0, as only their bytes are
    // used here.
    struct {
        const char* name;
        std::vector<SplitPart> parts;
        std::string blamed; ///< what the message names
    } cases[] = {
        {"parts in the wrong order", {parts[0], parts[2], parts[1]}, "install2.swm"},
        {"a part missing", {parts[0], parts[1]}, "install.swm"},
        {"a part of another split", {parts[0], otherSet[1], parts[2]}, "install2.swm"},
        {"the same part of another WIM", {parts[0], parts[1], otherWimParts[2]}, "install3.swm"},
        {"a resource's hash changed in a table", {parts[0], {parts[1].name, 0, flip(parts[1].bytes, table2 + 30)}, parts[2]}, wim},
        {"a part cut short", {parts[0], {parts[1].name, 0, parts[1].bytes.substr(0, 100)}, parts[2]}, "install2.swm"},
    };
    WimFile splitter(wim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            // Files are named by position, not by the part's own name, so swapped parts lie under
            // the names checkParts expects and must be told apart by content.
            names.push_back(i == 0 ? "install.swm" : "install" + std::to_string(i + 1) + ".swm");
            writeFile(out.path() + "/" + names.back(), c.parts[i].bytes);
        }
        std::vector<std::string> paths;
        for (const auto& name : names)
            paths.push_back(out.path() + "/" + name);
        // Every case must end in VerifyFailed, and the search below then makes sure that the
        // message points at the right file.
        std::string message = messageOf([&] { splitter.checkParts(paths, names); }, ExitCode::VerifyFailed);
        EXPECT_NE(message.find(c.blamed), std::string::npos) << message;
    }
}

TEST(WimFile, RefusesPartsLargerThanAFat32FileBeforeWritingAny)
{
    // The largest part size is lowered so small files show what a resource
    // over 4 GiB does: a part that holds it is larger than FAT32 allows.
    struct {
        // In the first case a single 2 MiB resource exceeds the 1536 KiB maximum, whatever the
        // limit. In the second, two resources of 400 KiB fit the 1 MiB limit together, but their
        // 800 KiB exceed the 600 KiB maximum.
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
        WimFile splitter(wim);
        // Has to be set before split(), which compares the planned parts with it.
        splitter.setMaxPartBytes(c.maxPart);
        int fd = open(wim.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int parts = 0;
        std::string message = messageOf(
            [&] {
                splitter.split(fd, 0, "install.swm", c.limit,
                               [&](const std::string&, std::uint64_t, const std::function<void(const WimFile::Sink&)>&) {
                                   ++parts;
                               });
            },
            ExitCode::BadSource);
        close(fd);
        EXPECT_NE(message.find("FAT32"), std::string::npos) << message;
        EXPECT_NE(message.find(wim), std::string::npos) << message;
        // The callback was not called even once, so the refusal came before the caller could
        // create a file on the target.
        EXPECT_EQ(parts, 0);
    }
}

TEST(WimFile, StopsWhenCancelledOrWhenWritingAPartFails)
{
    TempDir dir;
    // Two of these make 1200 KiB, more than the 1 MiB limit used below, so each part holds one and
    // there are three parts.
    std::string wim = makeWim(dir, {600 * KiB, 600 * KiB, 600 * KiB});

    // The stop flag is process-wide: set it in a child, within the first part.
    int status = runInChild([&] {
        WimFile splitter(wim);
        int fd = open(wim.c_str(), O_RDONLY | O_CLOEXEC);
        int parts = 0;
        try {
            splitter.split(fd, 0, "install.swm", 1 * MiB,
                           [&](const std::string&, std::uint64_t, const std::function<void(const WimFile::Sink&)>& fill) {
                               ++parts;
                               // The request comes from inside the sink, while the first part is
                               // being filled; split() has to notice it before it begins another
                               // part.
                               fill([](const void*, std::size_t) { cancellation::request(); });
                           });
        } catch (const InstallerError& e) {
            // The result travels as an exit code, because a failed expectation in the child would
            // not reach the parent: 0 is a pass, 1 a wrong code or part count, 2 no InstallerError
            // at all.
            return e.code() == ExitCode::Cancelled && parts == 1 ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);

    WimFile splitter(wim);
    int fd = open(wim.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int parts = 0;
    EXPECT_EQ(messageOf(
                  [&] {
                      splitter.split(fd, 0, "install.swm", 1 * MiB,
                                     [&](const std::string&, std::uint64_t,
                                         const std::function<void(const WimFile::Sink&)>& fill) {
                                         // The first part is written in full and its data dropped;
                                         // the sink of the second throws. The error must come out
                                         // of split() with its code and text unchanged.
                                         if (++parts == 2)
                                             fill([](const void*, std::size_t) {
                                                 throw InstallerError(ExitCode::WriteError, "target full");
                                             });
                                         else
                                             fill([](const void*, std::size_t) {});
                                     });
                  },
                  ExitCode::WriteError),
              "target full");
    // Two calls mean that the third part was not begun after the failure.
    EXPECT_EQ(parts, 2);
    // A medium cut off inside the WIM is a bad source, not a short part.
    std::string whole = readFile(wim);
    // The splitter opened the whole WIM and knows its layout, so only the data read through the
    // new descriptor ends too early.
    std::string cut = dir.write("cut.wim", whole.substr(0, whole.size() / 2));
    close(fd);
    fd = open(cut.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string message = messageOf(
        [&] {
            splitter.split(fd, 0, "install.swm", 1 * MiB,
                           [&](const std::string&, std::uint64_t, const std::function<void(const WimFile::Sink&)>& fill) {
                               fill([](const void*, std::size_t) {});
                           });
        },
        ExitCode::BadSource);
    close(fd);
    // The message names the path the splitter was opened with, not the cut file behind the
    // descriptor.
    EXPECT_NE(message.find(wim), std::string::npos) << message;
}

TEST(WimFile, RefusesSolidArchivesAndWhatIsNoWim)
{
    TempDir dir;
    std::string notWim = dir.write("install.wim", "not a WIM at all, just some text");
    // One path holds plain text and the other does not exist; the constructor must refuse both by
    // itself, before any other call.
    for (const std::string& path : {notWim, dir.path() + "/absent.wim"}) {
        std::string message = messageOf([&] { WimFile splitter(path); }, ExitCode::BadSource);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // Opened through a loop device, it is named as the medium has it.
        message = messageOf([&] { WimFile splitter(path, "sources/install.wim"); }, ExitCode::BadSource);
        // The second argument replaces the path in messages, so the path that was really opened
        // must not show up.
        EXPECT_NE(message.find("Cannot open the WIM sources/install.wim: "), std::string::npos) << message;
        EXPECT_EQ(message.find(path), std::string::npos) << message;
    }

    // makeWim writes to fixed names inside the folder, so this WIM gets a folder of its own.
    TempDir esdDir;
    std::string esd = makeWim(esdDir, {300 * KiB, 300 * KiB}, "--solid");
    // Opening a solid WIM succeeds; it is checkSplittable() and split() that refuse it.
    WimFile splitter(esd);
    // Refused before anything is split, as well as by the split itself.
    EXPECT_NE(messageOf([&] { splitter.checkSplittable(); }, ExitCode::BadSource).find("solid"), std::string::npos);
    int fd = open(esd.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int parts = 0;
    std::string message = messageOf(
        [&] {
            splitter.split(fd, 0, "install.swm", 100 * KiB,
                           [&](const std::string&, std::uint64_t, const std::function<void(const WimFile::Sink&)>&) {
                               ++parts;
                           });
        },
        ExitCode::BadSource);
    close(fd);
    EXPECT_NE(message.find("solid"), std::string::npos) << message;
    // Refused before the callback ran, so no part was begun.
    EXPECT_EQ(parts, 0);

    // A part of a split WIM is not split again.
    std::string wim = makeWim(dir, {300 * KiB, 300 * KiB, 300 * KiB});
    // Only one 300 KiB resource fits under 400 KiB, so the first part is truly one of several.
    std::vector<SplitPart> split = splitInMemory(wim, 400 * KiB);
    std::string part = dir.write("part.swm", split[0].bytes);
    // The error passes through splitInMemory, which closes its descriptor and throws it on.
    EXPECT_NE(messageOf([&] { splitInMemory(part, 100 * KiB); }, ExitCode::BadSource).find("split"), std::string::npos);
}
