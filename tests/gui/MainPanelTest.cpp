// The main panel: layout, the can-install rule, source modes and device discovery.
#include "GuiTest.h"

#include "app/MyException.h"

#include <cstdlib>
#include <filesystem>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Shows the format that the discovery scripts print: a line with the device identifier, then a
// line with its label.
const char* const twoPairs = "/dev/sdb\nStick A\n/dev/sdc\nStick B\n";

// Returns the entries in list order as UTF-8, so they compare byte for byte with the expected
// strings.
std::vector<std::string> labels(wxListBox* list)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        items.push_back(list->GetString(i).utf8_string());
    return items;
}

// One expected row of a sizer. Proportion, flags and border must match exactly; an extra flag is a
// failure too.
struct Item {
    const char* what; // class name of the window, "sizer" or "spacer"
    int proportion;
    int flags;
    int border;
};

// Compares a sizer's direct items one by one, in order; nested sizers get calls of their own. The
// count is asserted first because the loop indexes expected by position. A failed ASSERT leaves
// this helper, not the test that called it.
void expectItems(wxSizer* sizer, const std::vector<Item>& expected, const char* name)
{
    const wxSizerItemList& items = sizer->GetChildren();
    ASSERT_EQ(items.size(), expected.size()) << name;
    size_t i = 0;
    for (const wxSizerItem* item : items) {
        const Item& want = expected[i];
        // Sizers and spacers have no window, so they are told apart before GetWindow is used.
        const std::string what = item->IsSizer()    ? std::string("sizer")
                                 : item->IsSpacer() ? std::string("spacer")
                                                    : wxString(item->GetWindow()->GetClassInfo()->GetClassName()).utf8_string();
        EXPECT_EQ(what, want.what) << name << " item " << i;
        EXPECT_EQ(item->GetProportion(), want.proportion) << name << " item " << i;
        EXPECT_EQ(item->GetFlag(), want.flags) << name << " item " << i;
        EXPECT_EQ(item->GetBorder(), want.border) << name << " item " << i;
        ++i;
    }
}

} // namespace

TEST(MainPanel, LayoutFollowsTheTables)
{
    DataDir data;
    FrameFixture f;
    wxSizer* main = f.panel->GetSizer();
    ASSERT_NE(main, nullptr);
    expectItems(main,
                {{"wxStaticText", 0, wxALL, 3},
                 {"wxRadioButton", 0, wxALL, 3},
                 {"sizer", 0, wxEXPAND, 0},
                 {"sizer", 0, wxEXPAND, 0}, // the facts line, under the picker in ISO mode
                 {"wxRadioButton", 0, wxALL, 3},
                 {"sizer", 1, wxEXPAND, 0},
                 {"spacer", 0, 0, 0},
                 {"wxStaticText", 0, wxALL, 3},
                 {"wxListBox", 1, wxEXPAND | wxALL, 3},
                 {"wxStaticText", 1, wxEXPAND | wxALL, 3}, // the hint shown instead of an empty list
                 {"spacer", 0, 0, 0},
                 {"sizer", 0, wxALIGN_RIGHT, 0}},
                "main");
    // The main sizer has twelve items, with the facts row at index 3. The helper skips that row:
    // at(2) is items[2], at(3) is items[4] and at(10) is items[11].
    const wxSizerItemList& items = main->GetChildren();
    // Past the facts line, the items are the tables' (one further on).
    auto at = [&](size_t i) { return items[i < 3 ? i : i + 1]; };
    EXPECT_EQ(at(5)->GetSize(), wxSize(30, 30));
    EXPECT_EQ(at(9)->GetSize(), wxSize(30, 30));
    EXPECT_EQ(at(0)->GetWindow()->GetLabel(), "Source :");
    EXPECT_EQ(at(1)->GetWindow(), f.probe.isoRadio());
    EXPECT_EQ(f.probe.isoRadio()->GetLabel(), "From a disk image (iso)");
    EXPECT_EQ(at(3)->GetWindow(), f.probe.dvdRadio());
    EXPECT_EQ(f.probe.dvdRadio()->GetLabel(), "From a CD/DVD drive");
    EXPECT_EQ(at(6)->GetWindow()->GetLabel(), "Target device :");
    EXPECT_EQ(at(7)->GetWindow(), f.probe.targetList());
    EXPECT_EQ(at(8)->GetWindow(), f.probe.targetHint());
    // Read from items directly, as the helper cannot reach this row.
    wxSizer* factsRow = items[3]->GetSizer();
    expectItems(factsRow, {{"spacer", 0, 0, 0}, {"wxPanel", 1, wxLEFT | wxRIGHT | wxBOTTOM, 3}}, "facts row");
    EXPECT_EQ(factsRow->GetItem(size_t(1))->GetWindow(), f.probe.facts());

    wxSizer* rowA = at(2)->GetSizer();
    expectItems(rowA, {{"spacer", 0, 0, 0}, {"wxFilePickerCtrl", 1, wxLEFT | wxRIGHT | wxBOTTOM, 3}}, "row A");
    // The size_t cast picks the overload of GetItem that takes an index; a bare 0 could as well
    // mean a null window or sizer pointer.
    EXPECT_EQ(rowA->GetItem(size_t(0))->GetSize(), wxSize(20, 20));
    EXPECT_EQ(rowA->GetItem(size_t(1))->GetWindow(), f.probe.isoPicker());
    wxSizer* rowB = at(4)->GetSizer();
    expectItems(rowB,
                {{"spacer", 0, 0, 0},
                 {"wxListBox", 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3},
                 {"wxStaticText", 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3}},
                "row B");
    EXPECT_EQ(rowB->GetItem(size_t(0))->GetSize(), wxSize(20, 20));
    EXPECT_EQ(rowB->GetItem(size_t(1))->GetWindow(), f.probe.dvdList());
    EXPECT_EQ(rowB->GetItem(size_t(2))->GetWindow(), f.probe.dvdHint());
    wxSizer* rowC = at(10)->GetSizer();
    expectItems(rowC, {{"wxButton", 0, wxALL, 3}, {"wxButton", 0, wxALL, 3}}, "row C");
    EXPECT_EQ(rowC->GetItem(size_t(0))->GetWindow(), f.probe.refreshButton());
    EXPECT_EQ(rowC->GetItem(size_t(1))->GetWindow(), f.probe.installButton());

    // The cast gives null for anything but a box sizer, and orientation exists only there.
    EXPECT_EQ(dynamic_cast<wxBoxSizer*>(main)->GetOrientation(), wxVERTICAL);
    EXPECT_EQ(dynamic_cast<wxBoxSizer*>(rowA)->GetOrientation(), wxHORIZONTAL);

    // Stock Refresh: the toolkit's own label; Install: ours.
    EXPECT_EQ(f.probe.refreshButton()->GetId(), wxID_REFRESH);
    EXPECT_FALSE(f.probe.refreshButton()->GetLabel().empty());
    EXPECT_EQ(f.probe.installButton()->GetLabel(), "Install");
    EXPECT_FALSE(f.probe.targetList()->HasMultipleSelection());
    EXPECT_FALSE(f.probe.dvdList()->HasMultipleSelection());

    // The frame holds the panel alone, with a 4-pixel border all round.
    wxSizerItem* inFrame = f.frame->GetSizer()->GetItem(f.panel);
    ASSERT_NE(inFrame, nullptr);
    EXPECT_EQ(inFrame->GetProportion(), 1);
    EXPECT_EQ(inFrame->GetFlag(), wxEXPAND | wxALL);
    EXPECT_EQ(inFrame->GetBorder(), 4);
}

// Pins the starting state: ISO mode, both lists filled but nothing selected, and Install off. Each
// script has run once, with nothing after the colon because "Show all drive" is unchecked.
TEST(MainPanel, StateAfterConstruction)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    FrameFixture f;
    EXPECT_TRUE(f.probe.isoRadio()->GetValue());
    EXPECT_FALSE(f.probe.dvdRadio()->GetValue());
    EXPECT_TRUE(f.probe.isoPicker()->IsEnabled());
    EXPECT_TRUE(f.probe.isoPicker()->GetPath().empty());
    EXPECT_FALSE(f.probe.dvdList()->IsEnabled());
    EXPECT_TRUE(f.probe.targetList()->IsEnabled());
    EXPECT_FALSE(f.probe.installButton()->IsEnabled());
    EXPECT_TRUE(f.probe.refreshButton()->IsEnabled());
    EXPECT_EQ(f.probe.targetList()->GetCount(), 2u);
    EXPECT_EQ(f.probe.dvdList()->GetCount(), 1u);
    // Filling a list must not select an entry, since a target has to be picked by the user.
    EXPECT_EQ(f.probe.targetList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(f.probe.dvdList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(callsPerRefresh(data), (std::vector<std::string>{"listDvdDrive:", "listUsb:"}));
}

// Sets the controls and asks canInstall() directly, so the rule is tested apart from the Install
// button. ISO mode needs an existing regular file and a target; drive mode needs a drive and a
// target. What the other mode holds is ignored.
TEST(MainPanel, CanInstallRule)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    const std::string iso = data.dir().write("win.iso", "iso");
    // A directory whose name ends in .iso: the path exists and has the right ending, yet it must
    // not count as an image.
    const std::string folder = data.dir().makeDir("folder.iso");
    FrameFixture f;

    struct {
        const char* name;
        bool isoMode;
        std::string path;
        int dvd;
        int target;
        bool expected;
    } cases[] = {
        {"iso, no file, no target", true, "", wxNOT_FOUND, wxNOT_FOUND, false},
        {"iso, target alone", true, "", wxNOT_FOUND, 1, false},
        {"iso, file alone", true, iso, wxNOT_FOUND, wxNOT_FOUND, false},
        {"iso, file and target", true, iso, wxNOT_FOUND, 0, true},
        {"iso, missing file and target", true, iso + ".gone", wxNOT_FOUND, 0, false},
        {"iso, directory and target", true, folder, wxNOT_FOUND, 0, false},
        {"iso ignores the drive list", true, iso, 0, 0, true},
        {"drive, nothing", false, "", wxNOT_FOUND, wxNOT_FOUND, false},
        {"drive, drive alone", false, "", 0, wxNOT_FOUND, false},
        {"drive, target alone", false, iso, wxNOT_FOUND, 1, false},
        {"drive and target", false, "", 0, 1, true},
        {"drive ignores the picker", false, iso + ".gone", 0, 0, true},
    };
    // All four inputs are set for every row, so nothing carries over from the row before. The last
    // row, for instance, gives a missing file in drive mode and still expects true, as the picker
    // does not count there.
    for (const auto& c : cases) {
        (c.isoMode ? f.probe.isoRadio() : f.probe.dvdRadio())->SetValue(true);
        f.probe.isoPicker()->SetPath(c.path);
        f.probe.dvdList()->SetSelection(c.dvd);
        f.probe.targetList()->SetSelection(c.target);
        EXPECT_EQ(f.panel->canInstall(), c.expected) << c.name;
    }
}

// Goes through the steps a user would take and checks the Install button after them. Switching
// modes disables the other source but keeps its value, so going back needs no second choice.
TEST(MainPanel, SourceModeSwitching)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n/dev/sr1\nDVD 2\n");
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;
    wxButton* install = f.probe.installButton();

    selectItem(f.probe.targetList(), 0);
    EXPECT_FALSE(install->IsEnabled()) << "a target alone";
    choosePath(f.probe.isoPicker(), iso);
    EXPECT_TRUE(install->IsEnabled()) << "file and target";

    selectRadio(f.probe.dvdRadio());
    EXPECT_FALSE(f.probe.isoPicker()->IsEnabled());
    EXPECT_TRUE(f.probe.dvdList()->IsEnabled());
    // The ISO file is still chosen, but it does not count in drive mode, and no drive is selected
    // yet.
    EXPECT_FALSE(install->IsEnabled()) << "drive mode without a drive";
    selectItem(f.probe.dvdList(), 1);
    EXPECT_TRUE(install->IsEnabled()) << "drive and target";

    selectRadio(f.probe.isoRadio());
    EXPECT_TRUE(f.probe.isoPicker()->IsEnabled());
    EXPECT_FALSE(f.probe.dvdList()->IsEnabled());
    EXPECT_TRUE(install->IsEnabled()) << "back to the file, not chosen again";
    EXPECT_EQ(f.probe.isoPicker()->GetPath(), iso);
    EXPECT_EQ(f.probe.dvdList()->GetSelection(), 1) << "the drive list keeps its selection";

    // A file removed since it was chosen counts at the next re-evaluation.
    std::filesystem::remove(iso);
    // Picking another target makes the panel look at the file again; the removal alone sends no
    // event.
    selectItem(f.probe.targetList(), 1);
    EXPECT_FALSE(install->IsEnabled()) << "file removed";
}

// The rule and the button can differ: after a deselection canInstall() is false at once, while the
// button keeps its state until something makes the panel evaluate the rule again.
TEST(MainPanel, DeselectionLeavesInstallAlone)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;
    choosePath(f.probe.isoPicker(), iso);
    selectItem(f.probe.targetList(), 0);
    ASSERT_TRUE(f.probe.installButton()->IsEnabled());
    selectItem(f.probe.targetList(), wxNOT_FOUND);
    EXPECT_FALSE(f.panel->canInstall());
    EXPECT_TRUE(f.probe.installButton()->IsEnabled()) << "a deselection event changes nothing";
}

TEST(MainPanel, NewPickerFileReevaluatesWithoutTarget)
{
    DataDir data;
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;
    // Switched on by force, because the button starts disabled: only a real re-evaluation can turn
    // it off again, which is what the test looks for.
    f.probe.installButton()->Enable(true);
    choosePath(f.probe.isoPicker(), iso);
    EXPECT_FALSE(f.probe.installButton()->IsEnabled());
}

// Pins how output becomes pairs. Blank lines are skipped where an identifier is due, but the line
// right after an identifier is its label even when empty. So "/dev/sdb", "", "/dev/sdc", "B" gives
// sdb an empty label and sdc the label B. CR and LF each end a line, so with CR LF the empty line
// between them is taken as the label and "Stick A" becomes an identifier.
TEST(MainPanel, DiscoveryPairsLines)
{
    DataDir data;
    FrameFixture f;
    struct {
        const char* name;
        std::string output;
        std::vector<std::string> ids;
        // Bytes that are not valid UTF-8 come out as the replacement character, one for each: the
        // two bad bytes in the table give two. Identifiers keep their blanks, tabs and quotes.
        std::vector<std::string> labels;
    } cases[] = {
        {"two pairs", twoPairs, {"/dev/sdb", "/dev/sdc"}, {"Stick A", "Stick B"}},
        {"no devices", "", {}, {}},
        {"blank lines around pairs", "\n\n/dev/sdb\nStick A\n\n\n/dev/sdc\nStick B\n\n", {"/dev/sdb", "/dev/sdc"},
         {"Stick A", "Stick B"}},
        {"identifier last, no line end", "/dev/sdb\nStick A\n/dev/sdc", {"/dev/sdb", "/dev/sdc"}, {"Stick A", ""}},
        {"identifier last, line end", "/dev/sdb\n", {"/dev/sdb"}, {""}},
        {"empty label line", "/dev/sdb\n\n/dev/sdc\nB\n", {"/dev/sdb", "/dev/sdc"}, {"", "B"}},
        {"CR LF line ends", "/dev/sdb\r\nStick A\r\n", {"/dev/sdb", "Stick A"}, {"", ""}},
        {"UTF-8 label", "/dev/sdb\nSanDisk \xe2\x80\x94 14.9 GiB\n", {"/dev/sdb"}, {"SanDisk \xe2\x80\x94 14.9 GiB"}},
        {"label not UTF-8", "/dev/sdb\nbad \xff\xfe label\n/dev/sdc\nGood\n", {"/dev/sdb", "/dev/sdc"},
         {"bad \xef\xbf\xbd\xef\xbf\xbd label", "Good"}},
        {"identifiers with blanks and quotes",
         "/dev/disk/by-id/usb-It's \"my\" stick $HOME `id`;x\nA\n  lead\\ing\tand tab\nB\n",
         {"/dev/disk/by-id/usb-It's \"my\" stick $HOME `id`;x", "  lead\\ing\tand tab"}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        data.listing("listUsb", c.output);
        // Both scripts print the same text, which shows that the two lists follow one set of
        // rules.
        data.listing("listDvdDrive", c.output);
        // The frame is shared by all rows, so each refresh must replace the lists and not add to
        // them; the "no devices" row comes after two pairs and has to end empty.
        f.panel->refreshDevices();
        EXPECT_EQ(f.probe.usbDevices(), c.ids) << c.name;
        EXPECT_EQ(labels(f.probe.targetList()), c.labels) << c.name;
        EXPECT_EQ(f.probe.dvdDevices(), c.ids) << c.name << " (drives)";
        EXPECT_EQ(labels(f.probe.dvdList()), c.labels) << c.name << " (drives)";
    }
}

// The target list is handled first. If listUsb fails, the targets are emptied and the drives stay
// as they were, even when the other script succeeded. If listDvdDrive fails, the targets are
// already new and the drives are emptied.
TEST(MainPanel, DiscoveryFailures)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;

    struct {
        const char* name;
        std::string usbOutput;
        int usbStatus;
        std::string dvdOutput;
        int dvdStatus;
        // The text after the heading joins the lines read as identifiers, without separators. From
        // "first", "second", "third" the second is a label, which leaves "firstthird"; likewise
        // "/dev/sr1", "DVD", "broken" gives "/dev/sr1broken".
        std::string description; // what follows "Description: "
        std::vector<std::string> usbAfter;
        std::vector<std::string> dvdAfter;
    } cases[] = {
        {"listUsb fails after three lines", "first\nsecond\nthird\n", 3, "/dev/sr1\nNew DVD\n", 0,
         "Can't read usb list !\nfirstthird", {}, {"/dev/sr0"}},
        {"listDvdDrive fails after a good listUsb", "/dev/sdd\nNew stick\n", 0, "/dev/sr1\nDVD\nbroken\n", 1,
         "Can't read dvd drive list !\n/dev/sr1broken", {"/dev/sdd"}, {}},
        {"listUsb fails without output", "", 1, "", 0, "Can't read usb list !\n", {}, {"/dev/sr0"}},
    };
    for (const auto& c : cases) {
        // Every row starts again from good lists and an enabled Install, so that what a failure
        // leaves alone can be told from what it changes.
        data.listing("listUsb", twoPairs);
        data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
        f.panel->refreshDevices();
        choosePath(f.probe.isoPicker(), iso);
        selectItem(f.probe.targetList(), 0);
        ASSERT_TRUE(f.probe.installButton()->IsEnabled()) << c.name;

        data.listing("listUsb", c.usbOutput, c.usbStatus);
        data.listing("listDvdDrive", c.dvdOutput, c.dvdStatus);
        std::string message;
        try {
            f.panel->refreshDevices();
        } catch (const En::MyException& error) {
            message = error.what();
        }
        // rfind with position 0 tests for a prefix. The line number that follows is left open, so
        // edits to the source do not break the test.
        EXPECT_EQ(message.rfind("Error from 'MainPanel.cpp' at line ", 0), 0u) << c.name << ": " << message;
        const std::string tail = "\nDescription: " + c.description;
        // The size is compared first, because a message shorter than the tail would make the
        // subtraction wrap round.
        EXPECT_TRUE(message.size() >= tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
            << c.name << ": " << message;
        EXPECT_EQ(f.probe.usbDevices(), c.usbAfter) << c.name;
        EXPECT_EQ(f.probe.targetList()->GetCount(), c.usbAfter.size()) << c.name;
        EXPECT_EQ(f.probe.dvdDevices(), c.dvdAfter) << c.name;
        EXPECT_EQ(f.probe.dvdList()->GetCount(), c.dvdAfter.size()) << c.name;
        EXPECT_TRUE(f.probe.installButton()->IsEnabled()) << c.name << ": Install stays as it was";
    }
}

// Shows that both scripts run at the same time but are taken in order: listUsb can print
// "together" only if listDvdDrive starts while it waits, and its failure still keeps the new drive
// listing from being used.
TEST(MainPanel, BothListingsRunAtOnceYetAFailedFirstLeavesTheSecondList)
{
    DataDir data;
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    // Built while both scripts are still plain listings, so the drive list already holds /dev/sr0
    // when the scripts are replaced.
    FrameFixture f;
    // listUsb answers once listDvdDrive has started; run one after the other,
    // it would give up after its deadline and say so.
    data.script("listUsb", "here=$(dirname \"$0\")\n"
                           "i=0\n"
                           "while [ ! -e \"$here/dvd-started\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done\n"
                           "if [ -e \"$here/dvd-started\" ]; then echo together; else echo alone; fi\n"
                           "exit 2\n");
    // The marker file is made before anything is printed. The wait in listUsb lasts up to 200
    // steps of 0.05 s, about 10 seconds.
    data.script("listDvdDrive", "here=$(dirname \"$0\")\n: > \"$here/dvd-started\"\necho /dev/sr1\necho Other\n");
    std::string message;
    try {
        f.panel->refreshDevices();
    } catch (const En::MyException& error) {
        message = error.what();
    }
    // The word is the first line of the failed output, an identifier position, and so it appears
    // in the description.
    const std::string tail = "Description: Can't read usb list !\ntogether";
    EXPECT_TRUE(message.size() >= tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
        << message;
    EXPECT_TRUE(f.probe.usbDevices().empty());
    // The second script succeeded and printed /dev/sr1, but the exception came before its output
    // was applied.
    EXPECT_EQ(f.probe.dvdDevices(), std::vector<std::string>{"/dev/sr0"}) << "the optical drives stay as they were";
    EXPECT_EQ(f.probe.dvdList()->GetCount(), 1u);
}

// Two ways for a script not to start: it is there but may not be executed, or it is gone. The
// first is told by the shell's own message, the second by a "File not Found" box and then the
// exception.
TEST(MainPanel, ScriptThatCannotRun)
{
    DataDir data;
    FrameFixture f;

    data.script("listUsb", "echo /dev/sdb\necho Stick\n", false);
    std::string message;
    try {
        f.panel->refreshDevices();
    } catch (const En::MyException& error) {
        message = error.what();
    }
    EXPECT_NE(message.find("\nDescription: Can't read usb list !\n"), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << "the shell's reason is collected: " << message;
    EXPECT_TRUE(f.probe.usbDevices().empty());

    // Makes the first script good again, so that the refresh gets as far as the drive list.
    data.listing("listUsb", twoPairs);
    data.remove("data/listDvdDrive");
    SeenMessage seen;
    // Cleared so that a refresh that throws nothing leaves an empty string and fails the check
    // below.
    message.clear();
    // The exception is caught inside the tested code; if it got out, it would skip the check at
    // the end of wxTEST_DIALOG that the box really appeared.
    wxTEST_DIALOG(
        {
            try {
                f.panel->refreshDevices();
            } catch (const En::MyException& error) {
                message = error.what();
            }
        },
        ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message, "File not Found : data/listDvdDrive");
    EXPECT_NE(message.find("\nDescription: Can't read dvd drive list !\n"), std::string::npos) << message;
    EXPECT_EQ(f.probe.usbDevices().size(), 2u) << "the target list was newly filled";
    EXPECT_TRUE(f.probe.dvdDevices().empty());
}

// The folder name holds blanks, both kinds of quotes, a dollar sign and backticks. The scripts are
// found only if the path reaches the shell quoted, so that none of these is expanded or splits the
// command.
TEST(MainPanel, DataPathWithBlanksAndQuotes)
{
    DataDir data("it's a \"dir\" with $x and `y`");
    data.listing("listUsb", twoPairs);
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    FrameFixture f;
    EXPECT_EQ(f.probe.usbDevices(), (std::vector<std::string>{"/dev/sdb", "/dev/sdc"}));
    EXPECT_EQ(f.probe.dvdDevices(), (std::vector<std::string>{"/dev/sr0"}));
    EXPECT_EQ(callsPerRefresh(data), (std::vector<std::string>{"listDvdDrive:", "listUsb:"}));
}

TEST(MainPanel, ScriptReachedThroughSymlinkRunsFromItsCanonicalPath)
{
    DataDir data;
    // The stand-in reads its output beside its own resolved path, which only
    // holds if the command ran the canonical path rather than the link.
    const std::string real = data.dir().makeDir("elsewhere");
    data.listing("listUsb", "/dev/sdz\nLinked\n");
    // Script and output file move together and a link alone stays behind. Run through the link,
    // the script would look for its output in the data folder, where it no longer is.
    std::filesystem::rename(data.path() + "/data/listUsb", real + "/listUsb");
    std::filesystem::rename(data.path() + "/data/listUsb.out", real + "/listUsb.out");
    std::filesystem::create_symlink(real + "/listUsb", data.path() + "/data/listUsb");
    FrameFixture f;
    EXPECT_EQ(f.probe.usbDevices(), (std::vector<std::string>{"/dev/sdz"}));
}

// The output is nearly 500 KB, far beyond what a pipe usually holds, so it has to be read while
// the script still writes. One line lost or split on the way would shift every later pair, which
// the checks on the last entry would show.
TEST(MainPanel, HugeOutputStaysInStep)
{
    DataDir data;
    std::string output;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        output += "/dev/disk" + std::to_string(i) + "\nDisk " + std::to_string(i) + "\n";
    data.listing("listUsb", output);
    FrameFixture f;
    // Asserted because back() on an empty vector is undefined.
    ASSERT_EQ(f.probe.usbDevices().size(), size_t(count));
    ASSERT_EQ(f.probe.targetList()->GetCount(), unsigned(count));
    EXPECT_EQ(f.probe.usbDevices().back(), "/dev/disk19999");
    EXPECT_EQ(f.probe.targetList()->GetString(count - 1), "Disk 19999");
}

// GTK's own filter decides what the picker's dialog lists. Its few C calls
// are declared here: the GTK development headers are not needed otherwise.
extern "C" {
// Left incomplete: the tests only pass pointers to it back to GTK.
struct GtkFileFilter;
// GTK reads this by offset, so the fields must keep the order and types of its own struct. The
// bits in contains say which of the strings are set.
struct GtkFileFilterInfo {
    int contains; // GTK_FILE_FILTER_DISPLAY_NAME is 1 << 2
    const char* filename;
    const char* uri;
    const char* display_name;
    const char* mime_type;
};
// Same layout as GLib's singly linked list. The name can differ, because C linkage goes by
// function name alone.
struct GSListNode {
    void* data;
    GSListNode* next;
};
// The returned list belongs to the caller, but the filters it points to stay with the chooser.
GSListNode* gtk_file_chooser_list_filters(void* chooser);
int gtk_file_filter_filter(GtkFileFilter* filter, const GtkFileFilterInfo* info);
const char* gtk_file_filter_get_name(GtkFileFilter* filter);
void g_slist_free(GSListNode* list);
}

// Asks GTK itself whether a name passes, so the test covers the pattern the toolkit applies and
// not just the wildcard text given to the picker.
TEST(MainPanel, IsoFilterMatchesAnyCase)
{
    DataDir data;
    FrameFixture f;
    void* chooser = f.probe.isoPicker()->GetPickerCtrl()->GetHandle();
    ASSERT_NE(chooser, nullptr);
    std::vector<GtkFileFilter*> filters;
    GSListNode* list = gtk_file_chooser_list_filters(chooser);
    for (GSListNode* node = list; node; node = node->next)
        filters.push_back(static_cast<GtkFileFilter*>(node->data));
    // Frees the list nodes only; the filter pointers copied above stay valid while the picker
    // lives.
    g_slist_free(list);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "Iso images (*.iso)");
    EXPECT_STREQ(gtk_file_filter_get_name(filters[1]), "All files");

    const struct {
        const char* name;
        bool iso;
    } cases[] = {
        {"win11.iso", true}, {"WIN10_X64.ISO", true}, {"Mixed.IsO", true},
        {"notes.txt", false}, {"image.iso.part", false}, {"iso", false},
    };
    for (const auto& c : cases) {
        // Only the display name is filled in, and the flag says so. A name must end in a dot and
        // "iso" in any case: "iso" alone and "image.iso.part" both fail.
        GtkFileFilterInfo info{1 << 2, nullptr, nullptr, c.name, nullptr};
        EXPECT_EQ(gtk_file_filter_filter(filters[0], &info) != 0, c.iso) << c.name;
        EXPECT_TRUE(gtk_file_filter_filter(filters[1], &info)) << c.name << " (all files)";
    }
}

// Listings can be started before the panel exists. The first refresh then reads those results
// instead of running the scripts again, and it uses them up: the next refresh brings the calls
// from two to four.
TEST(MainPanel, ListingsStartedBeforeThePanelServeItsFirstRefresh)
{
    DataDir data;
    data.listing("listUsb", "/dev/sdb\nStick\n");
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    // Comes after the listings are written, since the scripts run from here on, and before the
    // frame, whose first refresh reads them.
    MainPanel::startFirstDiscovery();
    FrameFixture f;
    EXPECT_EQ(f.probe.usbDevices(), std::vector<std::string>{"/dev/sdb"});
    EXPECT_EQ(f.probe.dvdDevices(), std::vector<std::string>{"/dev/sr0"});
    EXPECT_EQ(callsPerRefresh(data), (std::vector<std::string>{"listDvdDrive:", "listUsb:"}))
        << "each script ran once: the panel read the early listings";
    f.panel->refreshDevices();
    EXPECT_EQ(data.calls().size(), 4u) << "a later refresh runs its own";
}

// The picker's own dialog tells where it opens; a few more GTK calls reach it.
extern "C" {
// Same layout as GLib's doubly linked list: data, next, prev, in that order.
struct GListNode {
    void* data;
    GListNode* next;
    GListNode* prev;
};
// Returns a new string to be released with g_free, or null while no folder is known.
char* gtk_file_chooser_get_current_folder(void* chooser);
GListNode* gtk_container_get_children(void* container);
GListNode* gtk_window_list_toplevels(void);
void gtk_button_clicked(void* button);
int gtk_widget_get_visible(void* widget);
void gtk_dialog_response(void* dialog, int response);
const char* g_type_name_from_instance(void* instance);
void g_list_free(GListNode* list);
void g_free(void* memory);
}

namespace {

/// Opens the picker's file dialog as a click would, and closes it again;
/// returns the folder it showed.
std::string folderThePickerOpens(wxFilePickerCtrl* picker)
{
    // The native picker is a container and its first child is the button to press. The list of
    // children is the caller's to free; the children are not.
    GListNode* parts = gtk_container_get_children(picker->GetPickerCtrl()->GetHandle());
    if (!parts)
        return "(no button)";
    gtk_button_clicked(parts->data); // the button beside the name
    g_list_free(parts);
    std::string folder = "(no dialog)";
    // The dialog appears only once events are handled, so the windows are looked through again and
    // again. If the time runs out, the result keeps the text "(no dialog)", which no expected
    // folder equals.
    waitFor([&] {
        GListNode* windows = gtk_window_list_toplevels();
        // The list holds every top-level window of the program, the frame among them, so type name
        // and visibility pick out the open file dialog.
        for (GListNode* w = windows; w; w = w->next)
            if (std::string(g_type_name_from_instance(w->data)) == "GtkFileChooserDialog" &&
                gtk_widget_get_visible(w->data)) {
                // The dialog knows its folder a moment after it shows.
                char* current = gtk_file_chooser_get_current_folder(w->data);
                // Not ready yet: this round finds nothing and the next one tries again.
                if (!current)
                    continue;
                folder = current;
                g_free(current);
                // Closes the dialog as Cancel would, so opening it to look does not change the
                // chosen file.
                gtk_dialog_response(w->data, -6); // GTK_RESPONSE_CANCEL
            }
        g_list_free(windows);
        return folder != "(no dialog)";
    });
    return folder;
}

} // namespace

// Follows the start folder through three frames that share one settings file: Downloads when
// nothing is stored, then the folder of the last chosen image, then Downloads again once that
// folder is gone.
TEST(MainPanel, PickerStartsInDownloadsThenInTheLastFolderUsed)
{
    DataDir data;
    const std::string home = data.dir().makeDir("home");
    // The literal is split after the last escape because a hex escape takes in every hex digit
    // that follows, and the "c" of "chargements" is one. The bytes themselves are UTF-8.
    const std::string downloads = data.dir().makeDir("home/T\xc3\xa9l\xc3\xa9" "chargements");
    // The XDG file that names the user's folders. It is found through XDG_CONFIG_HOME, and its
    // $HOME must be expanded with the value set below.
    data.dir().write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9" "chargements\"\n");
    const std::string elsewhere = data.dir().makeDir("isos");
    const std::string iso = data.dir().write("isos/win.iso", "iso");
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may not survive the setenv calls.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data.path() + "/config").c_str(), 1);
    // Puts the settings into a file in the test's own folder and keeps the former configuration
    // object, which Set returns, for putting back at the end.
    wxConfigBase* previous = wxConfigBase::Set(
        new wxFileConfig("quillon-test", "", data.path() + "/settings.ini", "", wxCONFIG_USE_LOCAL_FILE));
    auto startFolder = [](FrameFixture& f) { return folderThePickerOpens(f.probe.isoPicker()); };
    {
        FrameFixture f;
        EXPECT_EQ(startFolder(f), downloads) << "the user's Downloads folder, as XDG names it";
        // Choosing a file is what stores its folder; the next frame, with a new picker, can know
        // it only from the settings.
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    }
    {
        FrameFixture f;
        EXPECT_EQ(startFolder(f), elsewhere) << "the folder of the image chosen last time";
    }
    // Done between two frames, so the stored folder is still in the settings but no longer on
    // disk.
    std::filesystem::remove_all(elsewhere);
    {
        FrameFixture f;
        EXPECT_EQ(startFolder(f), downloads) << "that folder is gone";
    }
    // Set returns the test's own configuration, which is deleted here, after the last frame that
    // used it is gone.
    delete wxConfigBase::Set(previous);
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// The Install button becomes the frame's default, the one that Enter presses, only once a file and
// a target have enabled it.
TEST(MainPanel, InstallIsTheDefaultButtonOnceEnabled)
{
    DataDir data;
    data.listing("listUsb", twoPairs);
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;
    EXPECT_NE(f.frame->GetDefaultItem(), f.probe.installButton()) << "disabled: not the default";
    choosePath(f.probe.isoPicker(), iso);
    selectItem(f.probe.targetList(), 0);
    ASSERT_TRUE(f.probe.installButton()->IsEnabled());
    EXPECT_EQ(f.frame->GetDefaultItem(), f.probe.installButton());
}
