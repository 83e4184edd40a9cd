/*
 * Builds small folder trees in temporary directories, moves the working directory into them and
 * checks which copy of a data file the search returns. A hit in the working directory comes back
 * as an absolute path, a hit in its parent as a path starting with "../", and a miss as an empty
 * string after an error box. Scripts are held to stricter rules than images, so the script tests
 * set folder modes explicitly before searching. The last two tests cover the choice between build
 * tree and installed places, which decides whether the working directory counts at all.
 */
#include "app/locateDataFile.h"

#include "ExpectMessage.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>

TEST(LocateDataFile, WorkingDirectoryFirstThenParent)
{
    TempDir tree;
    // The same relative name exists at two levels, so the returned path tells which level was
    // searched first. The folder only-parent stays empty, which leaves the parent's copy as the
    // only one within reach from there.
    tree.write("data/icon.png", "x");
    tree.write("run/data/icon.png", "x");
    tree.makeDir("run/locale");
    tree.makeDir("only-parent");

    {
        ScopedCwd cwd(tree.path() + "/run");
        // Both the working directory and its parent hold it: the working directory wins.
        EXPECT_EQ(locateDataFile("data/icon.png"), wxGetCwd() + "/data/icon.png");
        // A directory is found too.
        EXPECT_EQ(locateDataFile("locale"), wxGetCwd() + "/locale");
    }
    {
        ScopedCwd cwd(tree.path() + "/only-parent");
        EXPECT_EQ(locateDataFile("data/icon.png"), "../data/icon.png");
    }
}

TEST(LocateDataFile, MissingNameIsReportedEveryTime)
{
    TempDir tree;
    ScopedCwd cwd(tree.path());
    // One record for each call: a search that remembered its first failure and stayed silent the
    // second time would leave the second box unseen.
    SeenMessage boxes[2];
    wxString first, second;
    wxTEST_DIALOG(first = locateDataFile("data/no-such-file"), ExpectMessage(wxID_OK, &boxes[0]));
    wxTEST_DIALOG(second = locateDataFile("data/no-such-file"), ExpectMessage(wxID_OK, &boxes[1]));
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
    for (const SeenMessage& box : boxes) {
        EXPECT_EQ(box.message, "File not Found : data/no-such-file");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_TRUE(box.style & wxICON_ERROR);
        EXPECT_FALSE(box.style & (wxYES_NO | wxCANCEL));
    }
}

namespace {

namespace fs = std::filesystem;

// Sets exactly the given bits: replace drops whatever the umask or an earlier call left, so a case
// starts from a known mode.
void chmodTo(const std::string& path, fs::perms perms)
{
    fs::permissions(path, perms, fs::perm_options::replace);
}

// This is mode 0755: others may read and enter the folder, but only its owner can add or replace
// files. The group case adds just the group's write bit to it, so that bit alone makes the
// difference.
const fs::perms dirMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;

} // namespace

// A listing script in the working directory is run with the user's rights, or
// root's under sudo: one that someone else could have put or changed there is
// passed over, and the parent's copy (here the safe one) is used.
TEST(LocateDataFile, ScriptOthersCouldChangeIsPassedOver)
{
    const uid_t nobody = 65534;
    // Each spoil function gets the path of the run folder and changes one thing about it. Cases
    // that give a file or folder to another user need root, because chown to a foreign owner is
    // refused otherwise.
    struct {
        const char* name;
        std::function<void(const std::string& run)> spoil;
        bool needsRoot;
    } cases[] = {
        {"working directory writable by all", [](const std::string& run) { chmodTo(run, fs::perms::all); }, false},
        {"working directory writable by all, sticky",
         [](const std::string& run) { chmodTo(run, fs::perms::all | fs::perms::sticky_bit); }, false},
        {"data folder writable by its group",
         [](const std::string& run) { chmodTo(run + "/data", dirMode | fs::perms::group_write); }, false},
        {"script writable by others",
         [](const std::string& run) { chmodTo(run + "/data/listUsb", fs::perms::owner_all | fs::perms::others_write); }, false},
        {"shared awk file writable by others",
         [](const std::string& run) {
             // The script itself keeps its mode here; only a file beside it is open to others. The
             // copy must still be passed over, so the check has to reach beyond the file that was
             // asked for.
             std::ofstream(run + "/data/listing.awk") << "BEGIN { system(\"id\") }\n";
             chmodTo(run + "/data/listing.awk", fs::perms::all);
         },
         false},
        {"script is a link into a folder writable by all",
         [](const std::string& run) {
             fs::create_directory(run + "/../shared");
             chmodTo(run + "/../shared", fs::perms::all | fs::perms::sticky_bit);
             fs::rename(run + "/data/listUsb", run + "/../shared/listUsb");
             // The target is resolved from the folder holding the link: from run/data, two steps
             // up lead to the top of the tree, where shared lies beside run. The link's own folder
             // is in order, so only following the link reveals the writable one.
             fs::create_symlink("../../shared/listUsb", run + "/data/listUsb");
         },
         false},
        {"script owned by another user",
         [nobody](const std::string& run) { ASSERT_EQ(chown((run + "/data/listUsb").c_str(), nobody, nobody), 0); },
         true},
        {"data folder owned by another user",
         [nobody](const std::string& run) { ASSERT_EQ(chown((run + "/data").c_str(), nobody, nobody), 0); }, true},
        {"working directory owned by another user",
         [nobody](const std::string& run) { ASSERT_EQ(chown(run.c_str(), nobody, nobody), 0); }, true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        // A new tree for each case, so that modes, owners and links changed by one spoil function
        // cannot decide the result of the next.
        TempDir tree;
        tree.write("data/listUsb", "#!/bin/sh\n", true);
        const std::string run = tree.makeDir("run/data");
        tree.write("run/data/listUsb", "#!/bin/sh\necho planted\n", true);
        // Set explicitly because a umask that leaves group write on would have the working
        // directory's copy refused before anything is spoilt, and the first expectation below
        // would fail.
        chmodTo(tree.path() + "/run", dirMode);
        chmodTo(tree.path() + "/run/data", dirMode);
        ScopedCwd cwd(tree.path() + "/run");
        // Before it is spoilt, the working directory's own copy is the one found.
        EXPECT_EQ(locateDataFile("data/listUsb"), wxGetCwd() + "/data/listUsb") << c.name;
        c.spoil(tree.path() + "/run");
        // The parent's copy was there all along; finding it now shows that the search goes on
        // after a refusal instead of giving up.
        EXPECT_EQ(locateDataFile("data/listUsb"), "../data/listUsb") << c.name;
    }
}

TEST(LocateDataFile, OnlyFilesThatAreRunAreHeldToIt)
{
    TempDir tree;
    tree.write("data/icon.png", "x");
    tree.write("data/listDvdDrive", "#!/bin/sh\n", true);
    // Opens only the working directory itself; the data folder and the script are left as created.
    // That is enough to rule out the script, while the image in the same folder is still accepted.
    chmodTo(tree.path(), fs::perms::all);
    ScopedCwd cwd(tree.path());
    // An image is only shown: a shared folder may hold it.
    EXPECT_EQ(locateDataFile("data/icon.png"), wxGetCwd() + "/data/icon.png");
    // The script is not run from there; whatever comes next is not the planted copy.
    wxString found;
    // On a machine where the program is installed, the search can end at that copy and no box
    // appears. Expecting a box there would fail the test, so it is expected only without an
    // installed copy.
    const bool installed = wxFileExists(wxStandardPaths::Get().GetInstallPrefix() + "/share/quillon/data/listDvdDrive");
    if (installed) {
        found = locateDataFile("data/listDvdDrive");
    } else {
        SeenMessage box;
        wxTEST_DIALOG(found = locateDataFile("data/listDvdDrive"), ExpectMessage(wxID_OK, &box));
        EXPECT_EQ(box.message, "File not Found : data/listDvdDrive");
    }
    EXPECT_NE(found, wxGetCwd() + "/data/listDvdDrive");
}

TEST(LocateDataFile, BuildTreeIsKnownByWhereTheProgramLies)
{
    TempDir tree;
    const std::string build = tree.makeDir("build");
    // Only folders are made, no program files, and build/tests is not made at all. The expected
    // answers therefore rest on the paths, plus the build folder itself being there.
    tree.makeDir("build/stage/bin");
    // Shares its first letters with build: a plain comparison of string beginnings would take
    // build-deb for part of the build tree.
    tree.makeDir("build-deb/stage/bin");
    fs::create_directory_symlink("build", tree.path() + "/link");
    // The temporary folder may itself be reached through a link. Executables are given by their
    // resolved path while the build folder is not, so both sides match only if the build folder is
    // resolved too.
    const std::string top = fs::canonical(tree.path()).string();
    struct {
        const char* name;
        std::string executable;
        std::string buildDir;
        DataPlaces expected;
    } cases[] = {
        {"the staged program", top + "/build/stage/bin/quillongui", build, DataPlaces::buildTree},
        {"a test program of the tree", top + "/build/tests/app/appTests", build, DataPlaces::buildTree},
        {"the build tree named through a link", top + "/build/stage/bin/quillongui", tree.path() + "/link",
         DataPlaces::buildTree},
        {"installed under /usr", "/usr/bin/quillongui", build, DataPlaces::installed},
        {"a tree whose name starts alike", top + "/build-deb/stage/bin/quillongui", build, DataPlaces::installed},
        {"beside the build tree", top + "/quillongui", build, DataPlaces::installed},
        {"the build tree is gone", top + "/gone/stage/bin/quillongui", top + "/gone", DataPlaces::installed},
        {"no build tree known", "/usr/bin/quillongui", "", DataPlaces::installed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataPlacesFor(c.executable, c.buildDir), c.expected) << c.name;

    // This test program lies in the tree it was built in.
    EXPECT_EQ(runningProgramDataPlaces(), DataPlaces::buildTree);
}

// A user's checkout or unpacked archive may hold data/listUsb of its own (a
// script that prints a stick with a label of its choosing): an installed
// program started there uses only its own data, for every name.
TEST(LocateDataFile, InstalledProgramUsesOnlyItsOwnData)
{
    TempDir tree;
    // Fills both the project folder and its parent, the two places a build tree search would look
    // from project. An installed program has to ignore both copies.
    for (const char* place : {"", "project/"}) {
        tree.write(std::string(place) + "data/listUsb", "#!/bin/sh\necho /dev/sda\necho 'SanDisk Cruzer 16 GB'\n", true);
        tree.write(std::string(place) + "data/icon.png", "x");
        tree.makeDir(std::string(place) + "locale");
    }
    // With these modes the script passes the ownership and mode rules, so the build tree search
    // accepts it. Its absence from the installed search is then due to the chosen places, not to a
    // refused folder.
    for (const std::string& dir : {tree.path(), tree.path() + "/data", tree.path() + "/project",
                                   tree.path() + "/project/data"})
        chmodTo(dir, dirMode);
    ScopedCwd cwd(tree.path() + "/project");
    const wxStandardPaths& paths = wxStandardPaths::Get();
    for (const char* name : {"data/listUsb", "data/icon.png", "locale"}) {
        // The same search from the build tree takes the working directory's copy.
        EXPECT_EQ(locateDataFile(name, DataPlaces::buildTree), wxGetCwd() + "/" + name) << name;

        // Works out the expected answer on this machine: the first of the two installed places
        // holding the name, or empty when neither does. Directories count as well, since "locale"
        // is one.
        wxString own;
        for (const wxString& candidate : {paths.GetInstallPrefix() + "/share/quillon/" + name,
                                          paths.GetDataDir() + "/" + name}) {
            if (own.empty() && (wxFileExists(candidate) || wxDirExists(candidate)))
                own = candidate;
        }
        wxString found;
        if (own.empty()) {
            SeenMessage box;
            wxTEST_DIALOG(found = locateDataFile(name, DataPlaces::installed), ExpectMessage(wxID_OK, &box));
            EXPECT_EQ(box.message, wxString("File not Found : ") + name);
        } else {
            found = locateDataFile(name, DataPlaces::installed);
        }
        // Covers both branches: with nothing installed, own is empty and so must be the path
        // returned after the box.
        EXPECT_EQ(found, own) << name;
    }
}
