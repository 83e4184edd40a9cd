// The disk image's SHA-256, computed by the installer as the user while the
// dialog shows its progress; cancellable, its result selectable.
#include "GuiTest.h"

#include "gui/ChecksumDialog.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

namespace {

// The fixture passes this to the fake installer through FAKE_QUILLON_SHA256. The tests compare it
// with what the dialog shows; nothing here hashes the image file.
const char digest[] = "9d3c1d4e8f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4";

// Binary and unsplit, so the NUL bytes between recorded arguments survive. A file that cannot be
// opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The stand-in installer first on PATH, answering with `digest`.
class Checksum : public testing::Test {
protected:
    Checksum() : dir(data.dir().path()), oldPath(std::getenv("PATH"))
    {
        // Spaces, quotes and a dollar sign are what a shell would split or expand. The path must
        // reach the installer unchanged in spite of them.
        iso = data.dir().write("Win11 \"24H2\" $x.iso", "iso");
        // The fakes come first and the old PATH follows, so other commands are still found. It is
        // set before a dialog exists, because a child process gets the environment as it is when
        // started.
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT_ARGS", (dir + "/args").c_str(), 1);
        setenv("FAKE_QUILLON_SHA256", digest, 1);
        setenv("FAKE_QUILLON_SHA256_STOPPED", (dir + "/stopped").c_str(), 1);
    }
    ~Checksum() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        // Includes the delay and error variables that single tests set; unsetting one that was
        // never set does no harm. Left behind, they would slow or fail the tests that follow.
        for (const char* name : {"FAKE_QUILLON_INSPECT_ARGS", "FAKE_QUILLON_SHA256", "FAKE_QUILLON_SHA256_STOPPED",
                                 "FAKE_QUILLON_SHA256_DELAY", "FAKE_QUILLON_SHA256_ERROR"})
            unsetenv(name);
    }
    // True for failure as well as success, so a wait ends as soon as reading does and the test
    // then checks which of the two it was.
    static bool done(const ChecksumDialog& dialog) { return dialog.state() != ChecksumDialog::State::Reading; }

    // Must stay the first member: members are initialised in this order, and dir takes its value
    // from data.
    DataDir data;
    std::string dir;
    std::string iso;
    std::string oldPath;
};

/// Lets the dialog the menu opens run to its end, and records what it said.
class ExpectChecksum : public wxExpectModalBase<ChecksumDialog, ExpectChecksum> {
public:
    // OnInvoked is const, so the text leaves through this pointer; the string must outlive the
    // expectation.
    explicit ExpectChecksum(wxString* seen) : seen(seen) {}

protected:
    // Called in place of the dialog's own modal loop, so it has to wait for the reading itself
    // before taking the result. The returned id becomes the result of ShowModal.
    int OnInvoked(ChecksumDialog* dialog) const override
    {
        waitFor([dialog] { return dialog->state() != ChecksumDialog::State::Reading; });
        *seen = dialog->result()->GetValue();
        return wxID_CANCEL;
    }

private:
    wxString* seen;
};

} // namespace

TEST_F(Checksum, TheDigestIsShownSelectedForCopying)
{
    FrameFixture f;
    ChecksumDialog dialog(f.frame, iso, "Win11.iso");
    dialog.Show();
    ASSERT_TRUE(waitFor([&] { return done(dialog); }));
    EXPECT_EQ(dialog.state(), ChecksumDialog::State::Done);
    EXPECT_EQ(dialog.checksum(), digest);
    EXPECT_EQ(dialog.result()->GetValue(), digest);
    EXPECT_EQ(dialog.result()->GetStringSelection(), digest) << "selected, ready to copy";
    EXPECT_FALSE(dialog.result()->IsEditable());
    EXPECT_EQ(dialog.status()->GetLabel(), "SHA-256 checksum:");
    EXPECT_EQ(dialog.gauge()->GetValue(), 100);
    EXPECT_EQ(dialog.button()->GetId(), wxID_CANCEL) << "Escape closes it";
    EXPECT_EQ(dialog.button()->GetLabel(), wxGetStockLabel(wxID_CLOSE));
    // As the user, the path as one argument.
    const std::string expected = std::string("--forGui") + '\0' + "--inspect" + '\0' + "--sha256" + '\0' + iso + '\0';
    // Each argument ends with a NUL, so four are expected. A path split at its spaces would show
    // up as extra ones.
    EXPECT_EQ(readFile(dir + "/args"), expected);
}

TEST_F(Checksum, TheGaugeFollowsTheReadingAndCancelStopsIt)
{
    setenv("FAKE_QUILLON_SHA256_DELAY", "0.2", 1);
    FrameFixture f;
    ChecksumDialog dialog(f.frame, iso, "Win11.iso");
    dialog.Show();
    EXPECT_EQ(dialog.status()->GetLabel(), "Reading the whole disk image...");
    // Together with the check below 100, this proves that the gauge moves during the reading and
    // does not merely jump at the end.
    ASSERT_TRUE(waitFor([&] { return dialog.gauge()->GetValue() >= 20; }));
    EXPECT_EQ(dialog.state(), ChecksumDialog::State::Reading);
    EXPECT_LT(dialog.gauge()->GetValue(), 100);

    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(dialog.button());
    // The handler runs before this call returns, so the hidden dialog can be checked at once. The
    // installer ends in its own time, hence the wait for its file.
    dialog.button()->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(waitFor([&] { return std::ifstream(dir + "/stopped").good(); })) << "the installer was stopped";
    EXPECT_EQ(dialog.checksum(), "");
}

TEST_F(Checksum, AReadErrorIsSaid)
{
    setenv("FAKE_QUILLON_SHA256_ERROR", "cannot read the source at byte 104857600: Input/output error", 1);
    FrameFixture f;
    ChecksumDialog dialog(f.frame, iso, "Win11.iso");
    dialog.Show();
    ASSERT_TRUE(waitFor([&] { return done(dialog); }));
    EXPECT_EQ(dialog.state(), ChecksumDialog::State::Failed);
    EXPECT_EQ(dialog.status()->GetLabel(), "The disk image could not be read to the end.\n"
                                           "cannot read the source at byte 104857600: Input/output error");
    EXPECT_EQ(dialog.result()->GetValue(), "");
    EXPECT_EQ(dialog.checksum(), "");
}

TEST_F(Checksum, TheFileMenuOffersItForAChosenDiskImage)
{
    data.listing("listDvdDrive", "/dev/sr0\nDVD\n");
    FrameFixture f;
    // Asks as the toolkit does before it shows a menu item. An update event that no handler
    // enables reports false.
    auto offered = [&] {
        wxUpdateUIEvent update(f.frame->checksumId());
        update.SetEventObject(f.frame);
        f.frame->ProcessWindowEvent(update);
        return update.GetEnabled();
    };
    EXPECT_FALSE(offered()) << "no image chosen";
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    EXPECT_TRUE(offered());
    selectRadio(f.probe.dvdRadio());
    selectItem(f.probe.dvdList(), 0);
    EXPECT_FALSE(offered()) << "a drive is the source";
    // The image is not chosen again: the digest at the end shows that the earlier choice outlived
    // the switch to the drive and back.
    selectRadio(f.probe.isoRadio());

    wxString seen;
    wxTEST_DIALOG(f.frame->ProcessCommand(f.frame->checksumId()), ExpectChecksum(&seen));
    EXPECT_EQ(seen, digest);
}
