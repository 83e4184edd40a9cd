// The medium looked at as soon as it is chosen: the facts line, the window
// going on meanwhile, and Install refusing what cannot go onto the target
// before it asks anything.
#include "GuiTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/types.h>
#include <unistd.h>
#include <wx/activityindicator.h>
#include <wx/timer.h>

namespace {

// An inspection's answer, one key=value per line. The repeated edition lines are counted ("5
// editions"), and totalBytes divided by 2^30 gives the 5.4 GiB shown. It ends with a line break
// because tests append further keys such as neededDiskBytes.
const char* const windows11 = "source=x\nwindows=11\nversion=10.0.26100.1742\narchitecture=amd64\nlanguage=en-US\n"
                              "edition=1 Windows 11 Home\nedition=2 Windows 11 Home N\nedition=3 Windows 11 Pro\n"
                              "edition=4 Windows 11 Pro N\nedition=5 Windows 11 Education\n"
                              "installImage=sources/install.wim\ntotalBytes=5798205849\nanswerFile=\nsetupOptions=yes\n";
// The 32-bit counterpart with a single edition; 4831838208 bytes are exactly 4.5 GiB. With
// setupOptions=no, Install comes to the erase question directly, which the tests that expect just
// that one dialog depend on.
const char* const windows10 = "source=x\nwindows=10\nversion=10.0.19045.2965\narchitecture=x86\n"
                              "edition=1 Windows 10 Pro\ntotalBytes=4831838208\nsetupOptions=no\n";
// An em dash in UTF-8, as the device rows have it between the model and the size.
const std::string dash = "\xe2\x80\x94";

// A missing file reads as an empty string; expectNothingRan() depends on that, since a program
// that was not started leaves no file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A sparse file attached to a loop device for one test; no path when
/// that cannot be done (not root).
class LoopDevice {
public:
    // Every step that fails leaves the path empty, and the test then skips itself. The file name
    // goes to the shell in single quotes, so it must not contain one.
    LoopDevice(const std::string& file, off_t bytes)
    {
        // truncate() needs an existing file, so an empty one is made first. Growing it then sets
        // the length without writing data.
        std::ofstream(file).close();
        if (truncate(file.c_str(), bytes) != 0)
            return;
        FILE* out = popen(("losetup --find --show '" + file + "' 2>/dev/null").c_str(), "r");
        if (!out)
            return;
        char line[256] = {};
        // losetup prints the device it took, followed by a line break, which strcspn cuts off.
        // When it printed nothing, fgets returns null and the path stays empty.
        if (std::fgets(line, sizeof line, out))
            device = std::string(line, std::strcspn(line, "\n"));
        pclose(out);
    }
    ~LoopDevice()
    {
        // An attached device outlives the process, so it has to be given back here; an empty path
        // means that nothing was attached.
        if (!device.empty())
            std::system(("losetup --detach " + device).c_str());
    }
    // A copy would detach the same device a second time, by when the kernel may have given it to
    // someone else.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& path() const { return device; }

private:
    std::string device;
};

/// Stand-ins first on PATH, the inspection's answer of our choosing.
class Inspection : public testing::Test {
protected:
    // Copies PATH before changing it, and needs it to be set. The fakes go in front, while the old
    // entries stay so that the scripts still find cat and dirname. The programs the window starts
    // inherit these variables, which is how the fakes learn where to answer and record.
    Inspection() : dir(data.dir().path()), oldPath(std::getenv("PATH"))
    {
        iso = data.dir().write("Win11_24H2_English_x64.iso", "iso");
        data.listing("listUsb", "/dev/sdb\nSanDisk Ultra " + dash + " 14.9 GiB (/dev/sdb)\n");
        data.listing("listDvdDrive", "/dev/sr0\nHL-DT-ST DVDRAM GP57 (/dev/sr0)\n");
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT", (dir + "/inspect.out").c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT_CALLS", (dir + "/inspect.calls").c_str(), 1);
        setenv("FAKE_QUILLON_ARGS", (dir + "/quillon.args").c_str(), 1);
        setenv("FAKE_GKSUDO_ARGS", (dir + "/gksudo.args").c_str(), 1);
        // Creates the answer file with status 0, so an inspection before the test's own says()
        // finds an empty answer instead of no file.
        says("");
    }
    ~Inspection() override
    {
        // The environment belongs to the whole process, so whatever stayed set would reach later
        // tests. The delay is set by single tests but cleared here, which also covers a test that
        // stops early.
        setenv("PATH", oldPath.c_str(), 1);
        for (const char* name : {"FAKE_QUILLON_INSPECT", "FAKE_QUILLON_INSPECT_CALLS", "FAKE_QUILLON_INSPECT_EXIT",
                                 "FAKE_QUILLON_INSPECT_DELAY", "FAKE_QUILLON_ARGS", "FAKE_GKSUDO_ARGS"})
            unsetenv(name);
    }

    /// What the next inspections answer, and with which exit status.
    void says(const std::string& facts, int status = 0) const
    {
        // Replaces the previous answer. The status travels in the environment, which a program
        // gets when it starts, so one already running keeps the old status.
        std::ofstream(dir + "/inspect.out", std::ios::binary | std::ios::trunc) << facts;
        setenv("FAKE_QUILLON_INSPECT_EXIT", std::to_string(status).c_str(), 1);
    }
    /// The inspections run so far, one line of arguments each.
    std::vector<std::string> inspections() const
    {
        // Empty as long as no inspection has started, because the file is then missing.
        std::vector<std::string> lines;
        std::ifstream in(dir + "/inspect.calls");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string factsText(FrameFixture& f) const { return f.probe.facts()->text()->GetLabel().utf8_string(); }
    // Takes the first row of the target list and returns with the facts in, so a following Install
    // need not wait. A failed ASSERT leaves just this helper; the calling test goes on.
    void chooseIsoAndTarget(FrameFixture& f, const std::string& path) const
    {
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(path));
        selectItem(f.probe.targetList(), 0);
        ASSERT_TRUE(f.probe.waitForFacts());
    }
    void clickInstall(FrameFixture& f) const
    {
        // The event goes straight to the handler and gets there even when the button is disabled,
        // unlike a real click.
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, f.probe.installButton()->GetId());
        click.SetEventObject(f.probe.installButton());
        f.probe.installButton()->GetEventHandler()->ProcessEvent(click);
    }
    /// Nothing was started as administrator.
    void expectNothingRan(const std::string& name) const
    {
        // Looks at both stages: gksudo, which would be started first, and the installer it would
        // run.
        EXPECT_EQ(readFile(dir + "/gksudo.args"), "") << name << ": gksudo was started";
        EXPECT_EQ(readFile(dir + "/quillon.args"), "") << name << ": the installer ran";
    }

    // Declared before dir because the constructor takes dir from it.
    DataDir data;
    std::string dir;
    std::string iso;
    std::string oldPath;
};

} // namespace

TEST_F(Inspection, TheFactsLineSaysWhatTheMediumIs)
{
    const struct {
        const char* name;
        // Status 0 comes with facts and 3 with a failure key, whose message becomes the tooltip's
        // reason. The last case has status 2 and no output, so the line can name just the exit
        // code. Facts that are absent drop out of the line: build 27500 has no release name, no
        // editions and no size, which leaves "Windows 11 (27500)" and the architecture.
        std::string facts;
        int status;
        std::string line;
        std::string tip; // the installer's reason, in the tooltip
    } cases[] = {
        {"Windows 11", windows11, 0, "Windows 11 24H2 (26100) \xc2\xb7 64-bit \xc2\xb7 5 editions \xc2\xb7 5.4 GiB", ""},
        {"Windows 10", windows10, 0, "Windows 10 22H2 (19045) \xc2\xb7 32-bit \xc2\xb7 1 edition \xc2\xb7 4.5 GiB", ""},
        {"a release the window does not know", "windows=11\nversion=10.0.27500.1\narchitecture=arm64\n", 0,
         "Windows 11 (27500) \xc2\xb7 ARM 64-bit", ""},
        {"not Windows", "failure=notWindows\nmessage=There is no sources/install.wim on it.\n", 3,
         "This is not a Windows installation medium.", "There is no sources/install.wim on it."},
        {"unreadable", "failure=unreadable\nmessage=Permission denied\n", 3, "This medium cannot be read.",
         "Permission denied"},
        {"the inspection failing", "", 2, "The installer could not look at this medium (exit code 2).", ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Set before the path is chosen, because choosing starts the inspection.
        says(c.facts, c.status);
        FrameFixture f;
        // A new file each time: the same one would not be looked at again.
        const std::string path = data.dir().write("medium" + std::to_string(round++) + ".iso", "iso");
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(path));
        ASSERT_TRUE(f.probe.waitForFacts()) << c.name;
        EXPECT_EQ(factsText(f), c.line) << c.name;
        const std::string tooltip = f.probe.facts()->text()->GetToolTipText().utf8_string();
        // The tooltip repeats the line, so it can be read whole there, and puts the reason, if
        // any, on a second row.
        EXPECT_EQ(tooltip, c.tip.empty() ? c.line : c.line + "\n" + c.tip) << c.name;
        EXPECT_FALSE(f.probe.facts()->spinner()->IsShown()) << c.name;
    }
    // The record is not cleared between rounds, so its length is the total of all rounds, one for
    // each case.
    EXPECT_EQ(inspections().size(), std::size(cases)) << "one look at each medium, as the user";
    EXPECT_EQ(inspections().front(), "--forGui --inspect " + data.dir().path() + "/medium0.iso");
}

TEST_F(Inspection, WhatTheMediumIsShowsWholeTheWindowWideningForIt)
{
    TestLanguage xx; // its word for "64-bit" is longer than the window is wide
    ASSERT_TRUE(xx.loaded);
    says(windows11, 0);
    FrameFixture f;
    // The width with no facts shown yet, to compare with at the end. The language is set before
    // the frame is built and outlives it.
    const int before = f.frame->GetSize().x;
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    ASSERT_TRUE(f.probe.waitForFacts());
    wxStaticText* line = f.probe.facts()->text();
    // Shows that the long word from the test catalog is in use; with the short English text the
    // width checks below would prove little.
    ASSERT_NE(line->GetLabel().Find("arkitekchur"), wxNOT_FOUND) << line->GetLabel();
    // The control must be at least as wide as its text drawn in its own font.
    EXPECT_GE(line->GetSize().x, line->GetTextExtent(line->GetLabel()).x) << "the summary is cut";
    EXPECT_GT(f.frame->GetSize().x, before);
}

TEST_F(Inspection, TheWindowGoesOnWhileTheInstallerLooks)
{
    says(windows10);
    // The stand-in answers only after this; the test's timer must tick meanwhile.
    setenv("FAKE_QUILLON_INSPECT_DELAY", "3", 1);
    FrameFixture f;
    // The timer needs a running event loop, so ticks grow only while the window is really
    // processing events.
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    selectItem(f.probe.targetList(), 0);
    // Checked without any wait: the choice itself shows the spinner and the text, before the
    // installer has answered.
    EXPECT_TRUE(f.probe.facts()->spinner()->IsShown());
    EXPECT_TRUE(f.probe.facts()->spinner()->IsRunning());
    EXPECT_EQ(factsText(f), "Looking at the medium...");

    // Filled in when the question opens, so an empty message means that it has not been asked yet.
    SeenMessage question;
    // The hook expects its dialog while this block runs, and the question comes from the event
    // loop some time after the click. All the waiting therefore has to happen inside the block.
    // Ten ticks of 20 ms take about 0.2 s, far less than the 3 s delay, so the facts must still be
    // out at that point.
    wxTEST_DIALOG(
        {
            // Install waits for the facts without holding the window.
            clickInstall(f);
            EXPECT_TRUE(question.message.empty()) << "asked before the facts were in";
            EXPECT_FALSE(f.probe.installButton()->IsEnabled()) << "Install shows it waits";
            EXPECT_TRUE(waitFor([&] { return ticks >= 10; }));
            EXPECT_FALSE(f.probe.factsIn()) << "the timer ticked while the installer had not answered";
            EXPECT_TRUE(question.message.empty());
            // Then Install goes on by itself.
            EXPECT_TRUE(waitFor([&] { return !question.message.empty(); }));
        },
        ExpectErase(wxID_CANCEL, &question));
    EXPECT_EQ(question.message, "Everything on this disk will be erased.");
    EXPECT_EQ(factsText(f), "Windows 10 22H2 (19045) \xc2\xb7 32-bit \xc2\xb7 1 edition \xc2\xb7 4.5 GiB");
    EXPECT_FALSE(f.probe.facts()->spinner()->IsShown());
    EXPECT_TRUE(f.probe.installButton()->IsEnabled());

    // Pressed again, Install uses the facts already in.
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_CANCEL));
    // Two presses of Install and one inspection: neither the waiting press nor the second one
    // started another.
    EXPECT_EQ(inspections().size(), 1u) << "the medium was looked at once, when it was chosen";
    expectNothingRan("Cancel");
}

TEST_F(Inspection, ANewChoiceStopsTheLookAtTheOldOne)
{
    const std::string other = data.dir().write("other.iso", "iso");
    says(windows10);
    FrameFixture f;
    // Five seconds keep the first look busy while the second choice is made.
    setenv("FAKE_QUILLON_INSPECT_DELAY", "5", 1);
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    ASSERT_TRUE(f.probe.facts()->lookingAt(iso));
    // The first look is under way (the stand-in has said so) before the next choice stops it.
    ASSERT_TRUE(waitFor([&] { return inspections().size() == 1; }));
    // Cleared only after the first fake has started and taken the delay with it, so just the first
    // look is slow.
    unsetenv("FAKE_QUILLON_INSPECT_DELAY");
    says(windows11);
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(other));
    ASSERT_TRUE(f.probe.waitForFacts());
    EXPECT_FALSE(f.probe.facts()->lookingAt(iso));
    // The stopped look leaves no facts for its path, neither half an answer nor one that comes
    // late.
    EXPECT_EQ(f.probe.facts()->factsOf(iso), nullptr);
    EXPECT_EQ(factsText(f), "Windows 11 24H2 (26100) \xc2\xb7 64-bit \xc2\xb7 5 editions \xc2\xb7 5.4 GiB");
    // Each file was looked at once, in the order of the choices; the stopped look was not begun
    // again.
    EXPECT_EQ(inspections(), (std::vector<std::string>{"--forGui --inspect " + iso, "--forGui --inspect " + other}));
}

TEST_F(Inspection, ADriveIsLookedAtOnceSelectedAndItsFactsShowUnderIt)
{
    says(windows10);
    FrameFixture f;
    selectRadio(f.probe.dvdRadio());
    EXPECT_TRUE(inspections().empty()) << "no drive selected yet";
    EXPECT_EQ(factsText(f), "");
    selectItem(f.probe.dvdList(), 0);
    ASSERT_TRUE(f.probe.waitForFacts());
    EXPECT_EQ(inspections(), std::vector<std::string>{"--forGui --inspect /dev/sr0"});
    // Positions are compared next, so the layout is brought up to date first.
    f.panel->Layout();
    EXPECT_GT(f.probe.facts()->GetPosition().y, f.probe.dvdList()->GetRect().GetBottom()) << "under the drive list";

    // Back to the disk image: no file chosen, nothing to say, and the line
    // is under the picker again.
    selectRadio(f.probe.isoRadio());
    f.panel->Layout();
    EXPECT_EQ(factsText(f), "");
    // The drive button comes below the picker, so a line above that button is back in the picker's
    // part of the window.
    EXPECT_LT(f.probe.facts()->GetPosition().y, f.probe.dvdRadio()->GetPosition().y) << "under the picker";
    // Refresh looks at the drive's medium again (a disc may have been changed).
    selectRadio(f.probe.dvdRadio());
    ASSERT_TRUE(f.probe.waitForFacts());
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, wxID_REFRESH);
    f.panel->onRefresh(click);
    ASSERT_TRUE(f.probe.waitForFacts());
    // One look for the selection, one on coming back to the drive and one for Refresh.
    EXPECT_EQ(inspections().size(), 3u);
}

TEST_F(Inspection, ATargetTooSmallIsRefusedBeforeAnyQuestion)
{
    // 64 << 20 is 67108864 bytes, or 64 MiB. It has to be a loop device because the test set-up
    // lets the panel ask the kernel for the size of those alone.
    LoopDevice stick(dir + "/stick.img", 64 << 20);
    if (stick.path().empty())
        GTEST_SKIP() << "no loop device could be made (needs root and losetup)";
    const std::string listed = "USB disk " + dash + " 64.0 MiB (" + stick.path() + ")";
    // Written before any frame opens, because the frame's first listing reads it. The device path
    // comes first, then the row to show.
    data.listing("listUsb", stick.path() + "\n" + listed + "\n");
    const struct {
        const char* name;
        // neededDiskBytes decides: 1610612736 is 1.5 GiB and too much for 64 MiB, 33554432 is half
        // of the stick, and 67108864 is its exact size, which still fits. Without the key nothing
        // is refused.
        std::string facts;
        bool refused;
        std::string row;
    } cases[] = {
        // Windows 11: the set-up options would come first, were it not refused.
        {"needs 1.5 GiB", std::string(windows11) + "neededDiskBytes=1610612736\n", true,
         listed + " " + dash + " too small: needs 1.5 GiB"},
        {"needs 32 MiB", std::string(windows10) + "neededDiskBytes=33554432\n", false, listed},
        {"needs its very size", std::string(windows10) + "neededDiskBytes=67108864\n", false, listed},
        {"the installer does not say", windows10, false, listed},
    };
    for (const auto& c : cases) {
        says(c.facts);
        // A new frame has no facts yet, so the same file is looked at again with this round's
        // answer.
        FrameFixture f;
        chooseIsoAndTarget(f, iso);
        // The verdict is added to the row as soon as the facts are in, before Install is pressed.
        EXPECT_EQ(f.probe.targetList()->GetString(0).utf8_string(), c.row) << c.name;
        if (c.refused) {
            SeenMessage box;
            // The only dialog allowed is the message box; an erase question or the set-up options
            // would fail the test here.
            wxTEST_DIALOG(clickInstall(f), ExpectMessage(wxID_OK, &box));
            EXPECT_EQ(box.caption, "Target too small") << c.name;
            EXPECT_EQ(box.message.utf8_string(),
                      c.row + "\n\nThis device is too small for the medium: it holds 64.0 MiB, and the medium needs "
                              "1.5 GiB. Nothing was written; choose a larger device.")
                << c.name;
            EXPECT_TRUE(box.style & wxICON_ERROR) << c.name;
        } else {
            // That the question appears proves the target was accepted; Cancel then stops before
            // anything runs.
            wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_CANCEL));
        }
        expectNothingRan(c.name);
    }
}

TEST_F(Inspection, NotWindowsIsRefusedAndAnUnreadableMediumLeftToTheInstaller)
{
    says("failure=notWindows\nmessage=There is no sources/install.wim on it.\n", 3);
    {
        // The inner scope closes this frame before the next one opens for the second answer.
        FrameFixture f;
        chooseIsoAndTarget(f, iso);
        SeenMessage box;
        wxTEST_DIALOG(clickInstall(f), ExpectMessage(wxID_OK, &box));
        // The window's own sentence comes first and the installer's message follows after an empty
        // line.
        EXPECT_EQ(box.message, "The chosen source is not a Windows installation medium. Nothing was written.\n\n"
                               "There is no sources/install.wim on it.");
        expectNothingRan("not Windows");
    }
    // As root the installer may read what the user may not: it is asked.
    says("failure=unreadable\nmessage=Permission denied\n", 3);
    FrameFixture f;
    chooseIsoAndTarget(f, iso);
    // Reaching the erase question is the proof that an unreadable medium is not refused by the
    // window.
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_CANCEL));
    expectNothingRan("unreadable");
}
