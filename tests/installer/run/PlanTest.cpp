// Plan: the checks made on the whole tree before anything is written.
#include "installer/Plan.h"
#include "installer/base/InstallerError.h"
#include "installer/fat/Fat32Names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Checks the two ways a plan is refused before writing: by the shape of its tree (names,
// duplicates, parents, folder sizes) and by the size of its files once rounded up to clusters.
// Each table row goes through Plan::checkTree or checkClusterChains, which return quietly or throw
// an InstallerError with ExitCode::BadSource. The trees are built in memory, so sizes near 4 GiB
// cost nothing. The entry counts of full folders rest on fat32names::entrySlots, which is checked
// on its own.
TEST(Plan, RefusesTreesFat32CannotHold)
{
    using Tree = std::vector<TreeEntry>;
    // Builds count empty files in one folder. The folder's own entry goes in first, since a file
    // whose parent is not in the tree is refused for that instead. An empty folder name means the
    // root, which has no entry.
    auto files = [](const std::string& folder, std::size_t count) {
        Tree tree;
        if (!folder.empty())
            tree.push_back({folder, true, 0});
        for (std::size_t i = 0; i < count; ++i) // 8.3 names in upper case: one entry each
            tree.push_back({(folder.empty() ? "" : folder + "/") + "F" + std::to_string(i), false, 0});
        return tree;
    };
    // The full and overfull rows sit on either side of 65536 entries: 65535 files and the label
    // fill the root, 65534 files with "." and ".." fill another folder, and one more file is
    // refused.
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
            Plan::checkTree(c.tree);
            EXPECT_EQ(c.refusal, nullptr) << c.name << ": accepted";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::BadSource) << c.name;
            // Must stop the test on a null refusal, as the search below would build a string from
            // it.
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << c.name << ": " << error.what();
        }
    }
    // Long names take one entry per 13 characters besides the short one.
    EXPECT_EQ(fat32names::entrySlots("SETUP.EXE"), 1u);
    EXPECT_EQ(fat32names::entrySlots("setup.exe"), 1u); // the NT case bits keep it
    // Mixed case within the base name does not fit the case bits, so one long-name entry joins the
    // short one.
    EXPECT_EQ(fat32names::entrySlots("Setup.exe"), 2u);
    // 27 characters need three long-name entries of 13, and the short one makes four.
    EXPECT_EQ(fat32names::entrySlots("a rather long file name.txt"), 4u);
}

TEST(Plan, RefusesFilesWhoseClusterChainWouldBeFourGiB)
{
    // What counts is the size rounded up to whole clusters. 4 GiB - 4096 fills 1048575 clusters of
    // 4096 exactly and passes; one byte more takes another cluster, and the chain reaches 4 GiB.
    const std::uint64_t fourGiB = 1ull << 32;
    struct Case {
        std::uint64_t size, cluster;
        bool refused;
    } cases[] = {
        {fourGiB - 1, 4096, true},          {fourGiB - 4096, 4096, false}, {fourGiB - 4095, 4096, true},
        {fourGiB - 32768, 32768, false},    {fourGiB - 32767, 32768, true}, {fourGiB - 32768, 512, false},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.onStick = {{"sources", true, 0}, {"sources/big.dat", false, c.size}};
        bool refused = false;
        try {
            plan.checkClusterChains(c.cluster);
        } catch (const InstallerError& error) {
            refused = true;
            EXPECT_EQ(error.code(), ExitCode::BadSource);
            // The message gives the file's own size, not the rounded one.
            EXPECT_NE(std::string(error.what()).find("sources/big.dat is " + std::to_string(c.size) + " bytes"),
                      std::string::npos)
                << error.what();
        }
        // Compared after the try block, so a wrong acceptance and a wrong refusal are both caught.
        EXPECT_EQ(refused, c.refused) << c.size << " bytes in clusters of " << c.cluster;
    }
}
