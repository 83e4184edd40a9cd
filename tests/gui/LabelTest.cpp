// Device labels: rebuilt in the user's language from what the listing
// scripts print, never cut, and a window that takes the width they need
// while it fits the screen.
#include "GuiTest.h"

#include "gui/DeviceLabel.h"
#include "gui/ShortenedText.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/translation.h>

namespace fs = std::filesystem;

namespace {

// The em dash as UTF-8 bytes. Expected strings are built with it and compared as UTF-8, so a plain
// hyphen would not match.
const std::string dash = "\xe2\x80\x94";
// 64 bits wide on purpose: 2048 * mib below is 2^31, one more than a 32-bit int holds.
constexpr std::uint64_t mib = 1 << 20;


// Puts a label's full, uncut text into UTF-8, so that the English and the translated pass compare
// plain strings.
std::string row(const DeviceLabel& label, std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> needed)
{
    return label.shown(bytes, needed).whole().utf8_string();
}

} // namespace

// Runs one table twice, first with no catalog and then with the test catalog loaded. Each pass
// builds its labels anew from the listed text, so a row shows both how the text is taken apart and
// how its parts are put together again.
TEST(DeviceLabel, RebuiltFromTheListingsParts)
{
    // The size shown comes from bytes when there is one: listed as 1.0 GiB with 2048 MiB given,
    // the row reads 2.0 GiB. The note appears only when bytes is below needed: 64 MiB against 1536
    // MiB gives "needs 1.5 GiB", while 64 against 64 gives none. Text that does not have the
    // listing's shape, or has an unknown unit such as XB, stays as listed even when bytes is
    // given, though the note can still follow it.
    const struct {
        const char* name;
        std::string listed;
        // No value means the size is not known, and the listed one stands.
        std::optional<std::uint64_t> bytes;
        std::optional<std::uint64_t> needed;
        std::string english;
        std::string xx; // with the test catalog
        bool internal;
    } cases[] = {
        {"a stick", "SanDisk Cruzer Blade " + dash + " 14.9 GiB (/dev/sdb)", std::nullopt, std::nullopt,
         "SanDisk Cruzer Blade " + dash + " 14.9 GiB (/dev/sdb)", "SanDisk Cruzer Blade " + dash + " 14.9 Gx (/dev/sdb)",
         false},
        {"the kernel's size wins", "Stick " + dash + " 1.0 GiB (/dev/sdc)", 2048 * mib, std::nullopt,
         "Stick " + dash + " 2.0 GiB (/dev/sdc)", "Stick " + dash + " 2.0 Gx (/dev/sdc)", false},
        {"too small", "USB disk " + dash + " 64.0 MiB (/dev/loop3)", 64 * mib, 1536 * mib,
         "USB disk " + dash + " 64.0 MiB (/dev/loop3) " + dash + " too small: needs 1.5 GiB",
         "Kl\xc3\xa9 USB " + dash + " 64.0 Mx (/dev/loop3) " + dash + " tro peti : 1.5 Gx", false},
        {"large enough", "USB disk " + dash + " 64.0 MiB (/dev/loop3)", 64 * mib, 64 * mib,
         "USB disk " + dash + " 64.0 MiB (/dev/loop3)", "Kl\xc3\xa9 USB " + dash + " 64.0 Mx (/dev/loop3)", false},
        {"an internal disk", "Internal disk: Samsung SSD " + dash + " 465.8 GiB (/dev/nvme0n1)", std::nullopt,
         std::nullopt, "Internal disk: Samsung SSD " + dash + " 465.8 GiB (/dev/nvme0n1)",
         "Interne : Samsung SSD " + dash + " 465.8 Gx (/dev/nvme0n1)", true},
        {"a drive", "HL-DT-ST DVDRAM GP57 (/dev/sr0)", std::nullopt, std::nullopt, "HL-DT-ST DVDRAM GP57 (/dev/sr0)",
         "HL-DT-ST DVDRAM GP57 (/dev/sr0)", false},
        {"a drive with no name", "Optical drive (/dev/sr1)", std::nullopt, std::nullopt, "Optical drive (/dev/sr1)",
         "Lekteur (/dev/sr1)", false},
        {"brackets in the model", "Stick (rev 2) " + dash + " 8.0 GiB (/dev/sdd)", std::nullopt, std::nullopt,
         "Stick (rev 2) " + dash + " 8.0 GiB (/dev/sdd)", "Stick (rev 2) " + dash + " 8.0 Gx (/dev/sdd)", false},
        {"a unit the scripts do not write", "Stick " + dash + " 8.0 XB (/dev/sdd)", 8 * mib, std::nullopt,
         "Stick " + dash + " 8.0 XB (/dev/sdd)", "Stick " + dash + " 8.0 XB (/dev/sdd)", false},
        {"another shape: as it is", "Stick A", std::nullopt, std::nullopt, "Stick A", "Stick A", false},
        {"another shape, too small", "Stick A", 64 * mib, 1024 * mib,
         "Stick A " + dash + " too small: needs 1.0 GiB", "Stick A " + dash + " tro peti : 1.0 Gx", false},
        {"the marker in lower case is a name", "internal disk: x " + dash + " 1.0 GiB (/dev/sdb)", std::nullopt,
         std::nullopt, "internal disk: x " + dash + " 1.0 GiB (/dev/sdb)", "internal disk: x " + dash + " 1.0 Gx (/dev/sdb)",
         false},
    };
    for (const auto& c : cases) {
        const DeviceLabel label(c.listed);
        EXPECT_EQ(row(label, c.bytes, c.needed), c.english) << c.name;
        EXPECT_EQ(label.internalDisk(), c.internal) << c.name;
    }
    // Created only after the English pass, and kept to the end of the test so that the catalog
    // covers the whole second loop.
    TestLanguage xx;
    // Without the catalog every translated row would fail, so the test stops here with the one
    // real cause.
    ASSERT_TRUE(xx.loaded);
    for (const auto& c : cases)
        EXPECT_EQ(row(DeviceLabel(c.listed), c.bytes, c.needed), c.xx) << c.name << " (translated)";
}

TEST(DeviceLabel, TheListingScriptsLabelsComeTranslated)
{
    // The real scripts, run on a recorded machine through the stand-in lsblk.
    DataDir data;
    // The copies must replace whatever DataDir already holds under these names; without
    // overwrite_existing, copy_file fails on an existing target.
    for (const char* name : {"listUsb", "listDvdDrive", "listing.awk"})
        fs::copy_file(std::string(QUILLON_SOURCE_DIR "/data/") + name, data.path() + "/data/" + name,
                      fs::copy_options::overwrite_existing);
    const std::string emptyRoot = data.dir().makeDir("root");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH");
    // The test directory goes first so that its lsblk is found before the system's; the old path
    // stays behind it for the other tools the scripts call.
    setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/listing/bin:") + oldPath).c_str(), 1);
    setenv("QUILLON_LSBLK_MACHINE", QUILLON_SOURCE_DIR "/tests/listing/machines/oddities", 1);
    setenv("QUILLON_LISTING_ROOT", emptyRoot.c_str(), 1);
    // Declared outside the block, since the rows are checked after the window and the language are
    // gone.
    std::vector<std::string> targets, drives;
    {
        // Comes before the frame so that the window is built in the test language, and, being
        // destroyed in reverse order, outlives it.
        TestLanguage xx;
        FrameFixture f;
        // Ticked before refreshDevices(), so that the lists read below are made with the item on.
        f.frame->GetMenuBar()->GetMenu(0)->GetMenuItems()[0]->Check(true);
        f.panel->refreshDevices();
        for (unsigned i = 0; i < f.probe.targetList()->GetCount(); ++i)
            targets.push_back(f.probe.targetList()->GetString(i).utf8_string());
        for (unsigned i = 0; i < f.probe.dvdList()->GetCount(); ++i)
            drives.push_back(f.probe.dvdList()->GetString(i).utf8_string());
    }
    // The environment belongs to the whole process. It is put back before the first ASSERT, which
    // would leave the test early and pass these values on to later tests.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("QUILLON_LSBLK_MACHINE");
    unsetenv("QUILLON_LISTING_ROOT");

    // An ASSERT, because the lines below index up to 9.
    ASSERT_EQ(targets.size(), 10u);
    EXPECT_EQ(targets[0], "Kl\xc3\xa9 USB " + dash + " 7.5 Gx (/dev/sdb)");
    // Quotes, $HOME, backquotes and a backslash must come through the shell scripts as plain
    // characters, neither expanded nor run.
    EXPECT_EQ(targets[3], "Verbatim \"Store\" $HOME `n` Go\\ " + dash + " 512.0 Mx (/dev/sde)");
    EXPECT_EQ(targets[4], "WD Elements 25A2 " + dash + " 1.8 TiB (/dev/sdf)") << "no word for TiB in the catalog";
    EXPECT_EQ(targets[7], "Removable disk " + dash + " 1.9 Gx (/dev/sdk)") << "no word for it in the catalog";
    EXPECT_EQ(targets[8], "Interne : IOMEGA ZIP 250 " + dash + " 500.0 Mx (/dev/sdl)");
    // Each part is translated by itself: marker and unit change here although the name between
    // them has no entry.
    EXPECT_EQ(targets[9], "Interne : Virtual disk " + dash + " 20.0 Gx (/dev/vda)") << "no word for it in the catalog";
    EXPECT_EQ(drives, (std::vector<std::string>{"Lekteur (/dev/sr0)", "TSSTcorp CDDVDW SH-224DB (/dev/sr1)"}));
}

TEST(ShortenedText, KeepsHeadAndTailWholeAndAsMuchOfTheMiddleAsFits)
{
    // One unit of width a character.
    auto within = [](std::size_t width) {
        // Captures width by value because the lambda is used after within() has returned. The
        // length counts characters, so the ellipsis is one, not its three UTF-8 bytes.
        return [width](const wxString& text) { return text.length() <= width; };
    };
    // The name has 13 characters and the tail 6, so 19 is an exact fit. At 18, tail and ellipsis
    // leave 11: six from the front, five from the end, the odd one going to the front. At 12 they
    // leave 5, split three and two. An empty body that does not fit still gets the ellipsis.
    const struct {
        const char* head;
        const char* body;
        const char* tail;
        std::size_t width;
        const char* shown;
    } cases[] = {
        {"", "SanDisk Ultra", " (sdb)", 40, "SanDisk Ultra (sdb)"},
        {"", "SanDisk Ultra", " (sdb)", 19, "SanDisk Ultra (sdb)"},
        {"", "SanDisk Ultra", " (sdb)", 18, "SanDis\xe2\x80\xa6Ultra (sdb)"},
        {"", "SanDisk Ultra", " (sdb)", 12, "San\xe2\x80\xa6ra (sdb)"},
        {"In: ", "SanDisk Ultra", " (sdb)", 13, "In: S\xe2\x80\xa6" "a (sdb)"},
        {"In: ", "SanDisk Ultra", " (sdb)", 5, "In: \xe2\x80\xa6 (sdb)"}, // never less than head and tail
        {"", "", " (sdb)", 3, "\xe2\x80\xa6 (sdb)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenedText::middle(wxString::FromUTF8(c.head), wxString::FromUTF8(c.body),
                                        wxString::FromUTF8(c.tail), within(c.width))
                      .utf8_string(),
                  c.shown)
            << c.body << " in " << c.width;
}

// Also run with GDK_DPI_SCALE=1.5 on a 1366 x 768 screen, and with
// GDK_SCALE=2 on a 1536-pixel-high one (see CMakeLists.txt).
TEST(WindowFit, LabelsAreWholeAndTheWindowFitsTheScreen)
{
    // The listings are written before the frame exists, as this test never asks for a refresh
    // itself.
    DataDir data;
    const std::string longName = "SanDisk Ultra Fit USB 3.1 Flash Drive, the model with a rather long name";
    // 400 wide letters, meant to be too long for any window that fits the screen, so that this row
    // has to be shortened.
    const std::string endless(400, 'W');
    // The output goes in pairs of lines: the device, then its label.
    data.listing("listUsb", "/dev/sdb\n" + longName + " " + dash + " 14.9 GiB (/dev/sdb)\n/dev/nvme0n1\nInternal disk: " +
                                "WDC WDS500G2B0C-00PXH0 " + dash + " 465.8 GiB (/dev/nvme0n1)\n/dev/sdz\n" + endless + " " +
                                dash + " 3.7 TiB (/dev/sdz)\n");
    data.listing("listDvdDrive", "/dev/sr0\nHL-DT-ST DVDRAM GP57EB40 (/dev/sr0)\n");
    FrameFixture f;
    f.frame->Centre();
    // Sizes are measured only once the window is really on screen; pending events are then handled
    // and the layout redone, so that the numbers are final.
    ASSERT_TRUE(waitFor([&] { return f.frame->IsShownOnScreen(); }));
    wxYield();
    f.panel->Layout();

    // The area left free by desktop panels, on the display that holds the frame.
    const wxRect screen = wxDisplay(f.frame).GetClientArea();
    // The minimum counts too: a window cannot be made smaller than it, so a larger one could never
    // fit.
    EXPECT_LE(f.frame->GetMinSize().x, screen.width);
    EXPECT_LE(f.frame->GetMinSize().y, screen.height);
    EXPECT_LE(f.frame->GetSize().x, screen.width);
    EXPECT_LE(f.frame->GetSize().y, screen.height);

    // Every row's text within its list, past the scroll bar's room.
    for (wxListBox* list : {f.probe.targetList(), f.probe.dvdList()}) {
        // The scroll bar's width is taken off even when no bar shows, so a row stays readable once
        // one appears.
        const int room = list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list);
        for (unsigned i = 0; i < list->GetCount(); ++i)
            EXPECT_LE(list->GetTextExtent(list->GetString(i)).x, room) << list->GetString(i).utf8_string();
    }
    const std::string first = f.probe.targetList()->GetString(0).utf8_string();
    const std::string internal = f.probe.targetList()->GetString(1).utf8_string();
    const std::string shortened = f.probe.targetList()->GetString(2).utf8_string();
    EXPECT_EQ(first, longName + " " + dash + " 14.9 GiB (/dev/sdb)") << "whole";
    EXPECT_EQ(internal, "Internal disk: WDC WDS500G2B0C-00PXH0 " + dash + " 465.8 GiB (/dev/nvme0n1)") << "whole";
    // Only the name is cut, in its middle: the size and the device stay.
    const std::string tail = " " + dash + " 3.7 TiB (/dev/sdz)";
    // rfind with position 0 can match only at the start, so this checks how the row begins.
    EXPECT_EQ(shortened.rfind("WWWW", 0), 0u) << shortened;
    EXPECT_NE(shortened.find("W\xe2\x80\xa6W"), std::string::npos) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - tail.size()), tail) << shortened;
}
