#include "app/locateDataFile.h"

#include "ExpectMessage.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

TEST(LocateDataFile, WorkingDirectoryFirstThenParent)
{
    TempDir tree;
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
