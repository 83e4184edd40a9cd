// Refreshing the device lists: the selection kept, the hints of empty lists,
// and refreshes brought by device news, never during an installation.
#include "GuiTest.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <wx/sizer.h>

namespace {

const char* const threeSticks = "/dev/sda\nStick A\n/dev/sdb\nStick B\n/dev/sdc\nStick C\n";

int count(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

/// Hands the panel news the test sends; the pointer stays valid while the panel watches.
PipeEvents* watchPipe(MainPanel* panel)
{
    auto events = std::make_unique<PipeEvents>();
    PipeEvents* raw = events.get();
    panel->watchDevices(std::move(events));
    return raw;
}

} // namespace

TEST(Refresh, KeepsTheSelectionOfDevicesStillListed)
{
    DataDir data;
    data.listing("listUsb", threeSticks);
    data.listing("listDvdDrive", "/dev/sr0\nDVD A\n/dev/sr1\nDVD B\n");
    const std::string iso = data.dir().write("win.iso", "iso");
    FrameFixture f;
    choosePath(f.probe.isoPicker(), iso);
    selectItem(f.probe.targetList(), 1);
    selectItem(f.probe.dvdList(), 1);
    ASSERT_TRUE(f.probe.installButton()->IsEnabled());

    struct {
        const char* name;
        std::string sticks;
        std::string drives;
        int target; // selection expected after the refresh
        int drive;
    } cases[] = {
        {"same lists", threeSticks, "/dev/sr0\nDVD A\n/dev/sr1\nDVD B\n", 1, 1},
        {"a stick before it", "/dev/sdz\nNew\n/dev/sda\nStick A\n/dev/sdb\nStick B\n", "/dev/sr1\nDVD B\n", 2, 0},
        {"label changed, same identifier", "/dev/sdb\nRenamed\n", "/dev/sr1\nDVD B\n", 0, 0},
        {"gone", "/dev/sda\nStick A\n", "", wxNOT_FOUND, wxNOT_FOUND},
        {"back again: nothing chosen any more", threeSticks, "/dev/sr1\nDVD B\n", wxNOT_FOUND, wxNOT_FOUND},
    };
    for (const auto& c : cases) {
        data.listing("listUsb", c.sticks);
        data.listing("listDvdDrive", c.drives);
        f.panel->refreshDevices();
        EXPECT_EQ(f.probe.targetList()->GetSelection(), c.target) << c.name;
        EXPECT_EQ(f.probe.dvdList()->GetSelection(), c.drive) << c.name;
        EXPECT_EQ(f.probe.installButton()->IsEnabled(), c.target != wxNOT_FOUND) << c.name;
    }

    // The Refresh button does the same.
    selectItem(f.probe.targetList(), 2);
    data.listing("listUsb", "/dev/sdy\nOther\n" + std::string(threeSticks));
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, wxID_REFRESH);
    click.SetEventObject(f.probe.refreshButton());
    f.probe.refreshButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(f.probe.targetList()->GetSelection(), 3);
    EXPECT_TRUE(f.probe.installButton()->IsEnabled());
}

TEST(Refresh, EmptyListsShowAHintInTheirPlace)
{
    DataDir data;
    FrameFixture f;
    EXPECT_EQ(f.probe.targetHint()->GetLabel(), "Plug in a USB stick");
    EXPECT_EQ(f.probe.dvdHint()->GetLabel(), "No CD/DVD drive found");
    struct {
        const char* name;
        std::string sticks;
        std::string drives;
    } cases[] = {
        {"both empty", "", ""},
        {"sticks only", "/dev/sdb\nStick\n", ""},
        {"drives only", "", "/dev/sr0\nDVD\n"},
        {"both listed", "/dev/sdb\nStick\n", "/dev/sr0\nDVD\n"},
        {"both empty again", "", ""},
    };
    for (const auto& c : cases) {
        data.listing("listUsb", c.sticks);
        data.listing("listDvdDrive", c.drives);
        f.panel->refreshDevices();
        const bool sticks = !c.sticks.empty(), drives = !c.drives.empty();
        EXPECT_EQ(f.probe.targetList()->IsShown(), sticks) << c.name;
        EXPECT_EQ(f.probe.targetHint()->IsShown(), !sticks) << c.name;
        EXPECT_EQ(f.probe.dvdList()->IsShown(), drives) << c.name;
        EXPECT_EQ(f.probe.dvdHint()->IsShown(), !drives) << c.name;
        // The hint takes the list's place, not a place of its own.
        wxWindow* shown = sticks ? static_cast<wxWindow*>(f.probe.targetList()) : f.probe.targetHint();
        EXPECT_GT(shown->GetSize().GetHeight(), 3 * f.panel->GetCharHeight()) << c.name;
    }
}

TEST(Refresh, DeviceNewsRefreshOnceABurstIsOver)
{
    DataDir data;
    data.listing("listUsb", "/dev/sda\nStick A\n");
    FrameFixture f;
    PipeEvents* news = watchPipe(f.panel);
    selectItem(f.probe.targetList(), 0);

    // A disk and its partitions come one after the other: one refresh.
    data.listing("listUsb", "/dev/sdb\nNew stick\n/dev/sda\nStick A\n");
    news->tell("a");
    news->tell("c");
    news->tell("aa");
    ASSERT_TRUE(waitFor([&] { return f.probe.usbDevices().size() == 2; })) << "no refresh after the news";
    EXPECT_EQ(f.probe.targetList()->GetSelection(), 1) << "the chosen stick stays chosen";
    EXPECT_EQ(count(data.calls(), "listUsb:"), 2);
    EXPECT_EQ(count(data.calls(), "listDvdDrive:"), 2);

    // News of something else is read and changes nothing; the next real
    // news still refreshes, exactly once.
    news->tell("c");
    data.listing("listUsb", "/dev/sda\nStick A\n");
    news->tell("a");
    ASSERT_TRUE(waitFor([&] { return f.probe.usbDevices().size() == 1; }));
    EXPECT_EQ(count(data.calls(), "listUsb:"), 3);
    EXPECT_EQ(f.probe.targetList()->GetSelection(), 0);
}

TEST(Refresh, NoRefreshWhileTheProgressDialogIsUp)
{
    DataDir data;
    data.listing("listUsb", "/dev/sda\nStick A\n");
    const std::string iso = data.dir().write("win.iso", "iso");
    // Records whether the installer was still running when listUsb ran.
    data.script("listUsb", "here=$(dirname \"$0\")\n"
                           "if [ -e \"$here/../running\" ]; then echo usb:during >>\"$here/../calls\"; "
                           "else echo usb:after >>\"$here/../calls\"; fi\n"
                           "printf '/dev/sda\\nStick A\\n'\n");
    FrameFixture f;
    PipeEvents* news = watchPipe(f.panel);
    choosePath(f.probe.isoPicker(), iso);
    selectItem(f.probe.targetList(), 0);
    // Install waits for the medium's facts; here they are in first.
    ASSERT_TRUE(f.probe.waitForFacts());

    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
    setenv("FAKE_QUILLON_RUNNING", (data.path() + "/running").c_str(), 1);
    setenv("FAKE_QUILLON_DELAY", "0.3", 1);
    const std::string output = data.dir().write("quillon.out", "10%\nOne\n20%\nTwo\n30%\nThree\n40%\nFour\n");
    setenv("FAKE_QUILLON_OUTPUT", output.c_str(), 1);
    // Sent before the run: the news is read and its quiet time ends while
    // the dialog is up.
    news->tell("a");
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, f.probe.installButton()->GetId());
    click.SetEventObject(f.probe.installButton());
    wxTEST_DIALOG(f.probe.installButton()->GetEventHandler()->ProcessEvent(click), ExpectErase(wxID_OK),
                  ExpectMessage(wxID_OK));
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("FAKE_QUILLON_RUNNING");
    unsetenv("FAKE_QUILLON_DELAY");
    unsetenv("FAKE_QUILLON_OUTPUT");

    // The news' refresh comes once the dialog is gone: at once, or from the
    // next events the toolkit handles.
    EXPECT_TRUE(waitFor([&] { return data.calls().size() >= 4; }));
    EXPECT_EQ(callsPerRefresh(data), (std::vector<std::string>{"listDvdDrive:", "usb:after", "listDvdDrive:", "usb:after"}))
        << "one refresh, after the dialog was gone";
    EXPECT_EQ(f.probe.targetList()->GetSelection(), 0);
}
