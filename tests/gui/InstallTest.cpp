// The installation run: the line protocol on the real progress dialog, the
// cancel question, the command line and the result boxes.
#include "GuiTest.h"

#include "gui/ConfirmErase.h"
#include "gui/FailureReport.h"
#include "gui/InstallProgress.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <wx/gauge.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace {

// Looks at direct children only; null when there is no gauge.
wxGauge* gaugeOf(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* gauge = dynamic_cast<wxGauge*>(child))
            return gauge;
    return nullptr;
}

// The dialog may hold several texts; the first child of that kind is its message. The fallback
// text makes a failed comparison readable.
wxString messageOf(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return text->GetLabel();
    return "(no message)";
}

void pressCancel(wxWindow* dialog)
{
    // The press alone asks nothing: the dialog remembers it, and the question comes with the next
    // line given to handle().
    wxWindow* button = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, wxID_CANCEL);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// A missing file gives an empty string, which the tests read as "the program did not run".
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Puts stand-in `gksudo` and `quillon` first on PATH for one test.
class FakeInstaller {
public:
    // The initialisers follow the members' declaration order, and PATH is copied before the body
    // changes it. PATH must be set. The default is an installer that prints nothing and succeeds.
    explicit FakeInstaller(const DataDir& data)
        : gksudoArgs(data.dir().path() + "/gksudo.args"), args(data.dir().path() + "/quillon.args"),
          output(data.dir().path() + "/quillon.out"), oldPath(std::getenv("PATH"))
    {
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        setenv("FAKE_GKSUDO_ARGS", gksudoArgs.c_str(), 1);
        setenv("FAKE_QUILLON_ARGS", args.c_str(), 1);
        setenv("FAKE_QUILLON_OUTPUT", output.c_str(), 1);
        replay("", 0);
    }
    ~FakeInstaller()
    {
        // Puts back the process-wide environment for the tests that follow. The signal is cleared
        // as well, in case a test stopped before doing so itself.
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_QUILLON_ARGS");
        unsetenv("FAKE_GKSUDO_ARGS");
        unsetenv("FAKE_QUILLON_OUTPUT");
        unsetenv("FAKE_QUILLON_EXIT");
        unsetenv("FAKE_QUILLON_SIGNAL");
    }
    void replay(const std::string& text, int status) const
    {
        // Replaces the output and the status for later runs. It may be called after the frame is
        // open, because the installer starts only once Erase is answered.
        std::ofstream(output, std::ios::binary | std::ios::trunc) << text;
        setenv("FAKE_QUILLON_EXIT", std::to_string(status).c_str(), 1);
    }
    /// The arguments the fake recorded, or empty when it did not run.
    std::string recorded() const { return readFile(args); }
    /// The arguments gksudo was given.
    std::string recordedGksudo() const { return readFile(gksudoArgs); }

private:
    std::string gksudoArgs, args, output, oldPath;
};

void clickInstall(FrameFixture& f)
{
    // The event is handed directly to the handler, so it arrives even when the button is disabled.
    // By the time this returns, the run and its result box are over, unless Install still had to
    // wait for facts.
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, f.probe.installButton()->GetId());
    click.SetEventObject(f.probe.installButton());
    f.probe.installButton()->GetEventHandler()->ProcessEvent(click);
}

std::string nulJoined(const std::vector<std::string>& args)
{
    std::string joined;
    // A NUL ends each argument, since it is the one byte an argument cannot contain. {"a b", "c"}
    // gives six bytes and cannot be mistaken for {"a", "b", "c"}.
    for (const std::string& arg : args)
        joined += arg + '\0';
    return joined;
}

} // namespace

TEST(InstallProgress, LineProtocolOnTheRealDialog)
{
    DataDir data;
    FrameFixture f;
    // Each case starts from a dialog at 7% showing "previous", with "previous\n" logged.
    struct {
        const char* line;
        // The gauge ends at 99 of 100 for both "100%" and "250%", because a wxProgressDialog that
        // reaches its maximum counts as finished. Lines such as "12.5%" or "42 %" are no whole
        // percentage and leave it at 7.
        int gauge;
        const char* message;
        // A line ending in % is not logged, even when its number cannot be read, and neither are
        // the exact word "pulse" and an empty line. "Pulse" and "pulse " differ from that word, so
        // they count as text: shown and logged.
        const char* log;
    } cases[] = {
        {"42%", 42, "previous", "previous\n"},
        {"100%", 99, "previous", "previous\n"},
        {"250%", 99, "previous", "previous\n"},
        {"%", 7, "previous", "previous\n"},
        {"abc%", 7, "previous", "previous\n"},
        {"12.5%", 7, "previous", "previous\n"},
        {"42 %", 7, "previous", "previous\n"},
        {"-5%", 0, "previous", "previous\n"}, // the gauge takes no negative value
        {"pulse", 7, "previous", "previous\n"},
        {"Pulse", 7, "Pulse", "previous\nPulse\n"},
        {"pulse ", 7, "pulse ", "previous\npulse \n"},
        {"Copying install.wim", 7, "Copying install.wim", "previous\nCopying install.wim\n"},
        {"Écriture du secteur d'amorçage", 7, "Écriture du secteur d'amorçage",
         "previous\nÉcriture du secteur d'amorçage\n"},
        {"", 7, "previous", "previous\n"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so nothing carries over from the line before.
        InstallProgress progress(f.frame, f.panel);
        wxProgressDialog* dialog = progress.dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(messageOf(dialog), "Please wait...");
        EXPECT_EQ(dialog->GetTitle(), "Installing...");
        EXPECT_EQ(dialog->GetRange(), 100);
        // These two lines make the known state. An expected 7 or "previous" in the table therefore
        // means that the line under test changed nothing.
        progress.handle("7%");
        progress.handle("previous");
        progress.handle(c.line);
        EXPECT_EQ(gaugeOf(dialog)->GetValue(), c.gauge) << "line \"" << c.line << "\"";
        EXPECT_EQ(messageOf(dialog).utf8_string(), c.message) << "line \"" << c.line << "\"";
        EXPECT_EQ(progress.log().utf8_string(), c.log) << "line \"" << c.line << "\"";
    }
}

TEST(InstallProgress, OneWidthForTheWholeRun)
{
    DataDir data;
    FrameFixture f;
    InstallProgress progress(f.frame, f.panel);
    wxProgressDialog* dialog = progress.dialog();
    // Lets the toolkit finish laying out the dialog before its size is taken as the measure for
    // the whole run.
    wxYield();
    const wxSize size = dialog->GetSize();
    // Over 300 characters, so the text has to be shortened whatever the screen.
    const std::string path = "sources/" + std::string(300, 'x') + "/install.wim";
    // The lines of a run: the copy, then the verification, then a line far
    // too long for any screen.
    const struct {
        std::string line;
        // Whether the message must appear unshortened.
        bool whole;
    } lines[] = {
        {"Copying files...", true},
        {"12%", true},
        {"Copied 1.3 GiB of 4.8 GiB at 30.3 MiB/s, 1:56 left", true},
        {"58%", true},
        {"Verifying the stick...", true},
        {"Verified 1.2 GiB of 4.8 GiB at 60.1 MiB/s, 0:41 left", true},
        {"Copying " + path, false},
        {"99%", true},
        {"Done.", true},
    };
    std::string log;
    for (const auto& l : lines) {
        progress.handle(l.line);
        // A change of size would take effect only when events are processed, so the check comes
        // after this.
        wxYield();
        EXPECT_EQ(dialog->GetSize(), size) << l.line;
        const wxString shown = messageOf(dialog);
        wxWindow* message = nullptr;
        // Picks the first text among the children, the same one messageOf() reads.
        for (wxWindow* child : dialog->GetChildren())
            if (!message && dynamic_cast<wxStaticText*>(child))
                message = child;
        ASSERT_NE(message, nullptr);
        // The text as drawn must fit its control, and the control must fit the dialog; otherwise
        // the end would be cut off unseen.
        EXPECT_LE(message->GetTextExtent(shown).x, message->GetSize().x) << l.line;
        EXPECT_LE(message->GetRect().GetRight(), dialog->GetClientSize().x) << l.line;
        // Percentages go to the gauge alone, so there is no new message to compare and nothing to
        // add to the expected log.
        if (l.line.back() == '%')
            continue;
        log += l.line + "\n";
        if (l.whole) {
            EXPECT_EQ(shown.utf8_string(), l.line);
        } else {
            // Shortened in the middle, both of its ends shown.
            EXPECT_EQ(shown.utf8_string().rfind("Copying sources/xxx", 0), 0u) << shown.utf8_string();
            EXPECT_NE(shown.utf8_string().find("\xe2\x80\xa6"), std::string::npos) << shown.utf8_string();
            EXPECT_TRUE(shown.EndsWith("xxx/install.wim")) << shown.utf8_string();
        }
    }
    // "99%" set this value, and the text line "Done." after it left the gauge alone.
    EXPECT_EQ(gaugeOf(dialog)->GetValue(), 99);
    EXPECT_EQ(progress.log().utf8_string(), log) << "the log keeps every line whole";
}

TEST(InstallProgress, CancelThenNoGoesOn)
{
    DataDir data;
    FrameFixture f;
    // A text line, a pulse and a percentage: whichever comes next after the press has to bring up
    // the question, and must still be handled after No.
    struct {
        const char* line;
        const char* log;
        int gauge;
    } cases[] = {
        {"Writing files", "Writing files\n", 0},
        {"pulse", "", 0},
        {"30%", "", 0},
    };
    for (const auto& c : cases) {
        InstallProgress progress(f.frame, f.panel);
        // Pressed before any line has come, which is why the gauge is still 0 in the first two
        // cases.
        pressCancel(progress.dialog());
        SeenMessage question;
        wxTEST_DIALOG(progress.handle(c.line), ExpectMessage(wxID_NO, &question));
        EXPECT_EQ(question.message, "Are you sure you want to cancel the insatallation ?") << c.line;
        EXPECT_EQ(question.caption, "Cancel") << c.line;
        EXPECT_TRUE(question.style & wxYES_NO) << c.line;
        EXPECT_TRUE(question.style & wxICON_QUESTION) << c.line;
        EXPECT_EQ(progress.log().utf8_string(), c.log) << "the current line is still logged: " << c.line;
        EXPECT_EQ(gaugeOf(progress.dialog())->GetValue(), c.gauge) << c.line;
        // Resumed: the next lines go through without a question.
        progress.handle("55%");
        progress.handle("after");
        EXPECT_EQ(gaugeOf(progress.dialog())->GetValue(), 55) << c.line;
        EXPECT_EQ(messageOf(progress.dialog()), "after") << c.line;
    }
}

// Any answer but No ends the program with status 1: Yes, and the box closed
// without a choice. Each runs in a fresh copy of this test program.
TEST(InstallProgress, CancelAnsweredOtherThanNoEndsWithStatusOne)
{
    // This style starts the test program anew for each case. A plain fork would share the parent's
    // connection to the display.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int answer : {wxID_YES, wxID_CANCEL}) {
        // The fixtures are built inside the statement because it runs in the child process. Coming
        // back from handle() leads to _Exit(0), which fails the expected status 1, so the program
        // must have ended inside handle().
        EXPECT_EXIT(
            {
                DataDir data;
                FrameFixture f;
                InstallProgress progress(f.frame, f.panel);
                pressCancel(progress.dialog());
                wxTEST_DIALOG(progress.handle("30%"), ExpectMessage(answer));
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), "")
            << (answer == wxID_YES ? "Yes" : "closed");
    }
}

TEST(InstallProgress, ExitCodeOfWaitStatus)
{
    struct {
        const char* name;
        // The status as wait() gives it: an exit code lies in the second byte, so exit 3 is 768,
        // and a signal in the low bits. A signal is reported as 128 plus its number, as shells do:
        // 9 becomes 137 and 15 becomes 143. The -1 for no status passes through unchanged.
        int status;
        long code;
    } cases[] = {
        {"success", W_EXITCODE(0, 0), 0},
        {"exit 3", W_EXITCODE(3, 0), 3},
        {"exit 255", W_EXITCODE(255, 0), 255},
        {"killed by SIGKILL", 9, 137},
        {"terminated by SIGTERM", 15, 143},
        {"no status", -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallProgress::exitCode(c.status), c.code) << c.name;
}

// Runs the whole way from the chosen rows to the result box with fake programs. The device and
// file names are full of quotes, spaces, $ and backticks, so any step that lets a shell read them
// unquoted changes the recorded arguments.
class InstallRun : public testing::Test {
protected:
    InstallRun()
    {
        // Two lines for each device: the path handed to the installer, then the row shown. Row 0
        // has the awkward path, row 1 is the plain /dev/sdc.
        data.listing("listUsb", "/dev/disk/by-id/usb-It's \"a\" stick $(id) `id`;x\nStick\n/dev/sdc\nOther\n");
        data.listing("listDvdDrive", "/dev/sr0 'q' \"dq\"\nDVD\n");
        // If a shell ever ran the backticks, touch would leave a file named "ran" in the working
        // directory, which the success test looks for.
        iso = data.dir().write("it's a \"win\" $HOME `touch ran`; é.iso", "iso");
        cache = data.dir().path() + "/cache";
        // Sends the saved logs into the temporary directory instead of the user's own cache.
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    ~InstallRun() override { unsetenv("XDG_CACHE_HOME"); }
    // A failed ASSERT returns from this helper only, and the calling test continues.
    void chooseIsoAndTarget(FrameFixture& f)
    {
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
        selectItem(f.probe.targetList(), 0);
        ASSERT_TRUE(f.probe.installButton()->IsEnabled());
        // Install waits for the medium's facts; here they are in first.
        ASSERT_TRUE(f.probe.waitForFacts());
    }

    // Has to come before fake, which takes its file paths from it.
    DataDir data;
    FakeInstaller fake{data};
    std::string iso;
    std::string cache;
};

TEST_F(InstallRun, SuccessBoxWithoutLog)
{
    FrameFixture f;
    chooseIsoAndTarget(f);
    fake.replay("10%\nCopying\npulse\nMore text\n100%\n", 0);
    SeenMessage box;
    // The expectations are met in this order: first the erase question, then the result box. A
    // third dialog, or a missing one, is a failure.
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK, &box));
    EXPECT_EQ(box.message, "Installation succeded !");
    EXPECT_EQ(box.caption, "Installation");
    EXPECT_TRUE(box.style & wxICON_INFORMATION);
    // The installer gets the source and the device path as one argument each, character for
    // character. The path comes from the listing's first line, not from the row's label.
    EXPECT_EQ(fake.recorded(), nulJoined({"--noColor", "--forGui", "--format", iso,
                                          "/dev/disk/by-id/usb-It's \"a\" stick $(id) `id`;x"}));
    // The process works in data.path(), so that is where touch would have put the file.
    EXPECT_FALSE(std::ifstream(data.path() + "/ran").good()) << "nothing of the path was run";
    // gksudo gets the inner script as one word, each value in it quoted for sh.
    EXPECT_EQ(fake.recordedGksudo(),
              nulJoined({"--description", "Quillon", "--", "sh", "-c",
                         "quillon --noColor --forGui --format '" + iso.substr(0, iso.find("it's")) +
                             "it'\\''s a \"win\" $HOME `touch ran`; \xc3\xa9.iso' "
                             "'/dev/disk/by-id/usb-It'\\''s \"a\" stick $(id) `id`;x' 2>&1"}));
}

TEST_F(InstallRun, FailureBoxGivesTheExitCodeAndTheLog)
{
    struct Case {
        const char* name;
        const char* output; ///< what the installer prints
        int exitCode;
        const char* signal; ///< the installer kills itself with it, or nullptr
        const char* message; ///< the box's message, or how it begins when `signal` is set
    } cases[] = {
        {"code and log", "first line\r\n50%\nsecond line\nlast, no line end", 3, nullptr,
         "Installation failed !\nExit code: 3\nLog:\nfirst line\nsecond line\nlast, no line end\n"},
        {"no lines: the log header ends it", "", 1, nullptr, "Installation failed !\nExit code: 1\nLog:\n"},
        // The inner shell adds its own "Killed" line after the installer's.
        {"killed by a signal", "started\n", 0, "KILL", "Installation failed !\nExit code: 137\nLog:\nstarted\n"},
    };
    // In the first case "\r\n" ends a line like "\n", "50%" stays out of the log, and the last
    // line is logged though it has no line end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameFixture f;
        chooseIsoAndTarget(f);
        fake.replay(c.output, c.exitCode);
        // The signal decides how the installer ends, so the table's exit code 0 does not count
        // there; the box says 137, which is 128 + 9 for SIGKILL.
        if (c.signal)
            setenv("FAKE_QUILLON_SIGNAL", c.signal, 1);
        SeenMessage box;
        wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK, &box));
        // Cleared right after the run, or the next installer would be killed too.
        unsetenv("FAKE_QUILLON_SIGNAL");
        const std::string message = box.message.utf8_string();
        // Only the beginning is compared, because the shell's own wording after it is not fixed.
        if (c.signal)
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        else
            EXPECT_EQ(message, c.message);
        EXPECT_EQ(box.caption, "Installation");
        EXPECT_TRUE(box.style & wxICON_ERROR);
    }
}

TEST_F(InstallRun, DriveSourceKeptByteForByte)
{
    FrameFixture f;
    selectRadio(f.probe.dvdRadio());
    selectItem(f.probe.dvdList(), 0);
    // The second row, so the expected target is /dev/sdc and not the first entry.
    selectItem(f.probe.targetList(), 1);
    ASSERT_TRUE(f.probe.waitForFacts());
    SeenMessage box;
    // The fake still has its default of no output and status 0, so the run ends with the success
    // box.
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK, &box));
    EXPECT_EQ(fake.recorded(), nulJoined({"--noColor", "--forGui", "--format", "/dev/sr0 'q' \"dq\"", "/dev/sdc"}));
}

TEST_F(InstallRun, NothingRunsWhenInstallIsNotAllowed)
{
    FrameFixture f;
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    // No target selected: the handler returns without a box or a command.
    clickInstall(f);
    // The click did reach the handler, disabled button or not, so the empty record shows that the
    // handler itself holds back.
    EXPECT_EQ(fake.recorded(), "");
}

TEST_F(InstallRun, LongLineAndManyLines)
{
    FrameFixture f;
    chooseIsoAndTarget(f);
    // One line of 1048576 characters, more than a pipe holds by default on Linux. The output has
    // to be read while the installer is still running, or it would block on writing.
    const std::string big(1 << 20, 'x');
    std::string output = big + "\n";
    // The percentages run from 0 to 99 three times, so the gauge also has to take values that fall
    // back.
    for (int i = 0; i < 300; ++i)
        output += std::to_string(i % 100) + "%\n";
    fake.replay(output, 2);
    SeenMessage box;
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK, &box));
    // The box shows the line's start; the file keeps it whole.
    const std::string shown = box.message.utf8_string();
    // "Left out: 0" is right here: the log has a single line, which is shortened in width but not
    // dropped.
    const std::string head = "Installation failed !\nExit code: 2\nLog:\n[Earlier lines left out: 0. The whole log is in ";
    ASSERT_EQ(shown.rfind(head, 0), 0u) << shown.substr(0, 300);
    // The path stands between the fixed beginning and the closing "]".
    const std::string path = shown.substr(head.size(), shown.find("]\n") - head.size());
    // The first widestLine characters, then an ellipsis in UTF-8 and the line end.
    EXPECT_EQ(shown.substr(shown.find("]\n") + 2), big.substr(0, FailureReport::widestLine) + "\xe2\x80\xa6\n");
    EXPECT_EQ(readFile(path), big + "\n");
}

TEST_F(InstallRun, LongLogFitsTheScreenAndIsSavedWhole)
{
    FrameFixture f;
    chooseIsoAndTarget(f);
    std::string output, log;
    // Gives 499 logged lines, which with the final message makes 500. The percentages between them
    // reach 499 / 5 = 99 and must not show up in the log.
    for (int i = 1; i < 500; ++i) {
        output += "Copying file " + std::to_string(i) + "\n" + std::to_string(i / 5) + "%\n";
        log += "Copying file " + std::to_string(i) + "\n";
    }
    // Sent without a line end, yet the log has one after it.
    output += "The target device is too small.";
    log += "The target device is too small.\n";
    fake.replay(output, 3);
    SeenMessage box;
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK, &box));

    const std::string shown = box.message.utf8_string();
    const std::string head = "Installation failed !\nExit code: 3\nLog:\n[Earlier lines left out: ";
    ASSERT_EQ(shown.rfind(head, 0), 0u) << shown.substr(0, 300);
    // Four line ends belong to the box itself: the failure line, the exit code, "Log:" and the
    // note in brackets. What remains is the number of log rows shown.
    const std::size_t rows = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')) - 4;
    EXPECT_LE(rows, static_cast<std::size_t>(FailureReport::rowsThatFit(f.panel)));
    // A lower limit as well, since a box showing no log at all would pass the check above.
    EXPECT_GE(rows, 3u);
    // Rows shown and rows left out must add up to 500: with 20 shown, the note has to say 480.
    const std::string omitted = std::to_string(500 - rows) + ". The whole log is in " + cache + "/quillon/install-";
    EXPECT_EQ(shown.compare(head.size(), omitted.size(), omitted), 0) << shown.substr(0, 300);
    // The last 41 characters are "file 499" with its line end (9) and the final message with its
    // own (32).
    EXPECT_EQ(shown.substr(shown.size() - 41), "file 499\nThe target device is too small.\n") << "the end is shown";

    // The path starts with the cache directory set by the fixture and ends before "]".
    const std::size_t pathStart = shown.find(cache);
    const std::string path = shown.substr(pathStart, shown.find("]\n") - pathStart);
    EXPECT_EQ(readFile(path), log) << "the whole log is in " << path;
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits: reading and writing for the
    // owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the log is the user's alone";
}

TEST_F(InstallRun, OnlyEraseAtTheQuestionRunsAnything)
{
    // Cancel is the default (Return), and Escape or closing the window give it too.
    for (int answer : {wxID_NO, wxID_CANCEL}) {
        FrameFixture f;
        chooseIsoAndTarget(f);
        // Were the installer started after all, it would succeed and bring up a result box, which
        // the hook reports.
        fake.replay("50%\n", 0);
        // No result box may follow: the hook fails the test on any other dialog.
        wxTEST_DIALOG(clickInstall(f), ExpectErase(answer));
        // gksudo comes first in the chain, so its empty record shows that not even the password
        // step was reached.
        EXPECT_EQ(fake.recordedGksudo(), "") << "answer " << answer << ": gksudo was started";
        EXPECT_EQ(fake.recorded(), "") << "answer " << answer;
        EXPECT_EQ(f.probe.targetList()->GetSelection(), 0) << "the choice is kept for another try";
        EXPECT_TRUE(f.probe.installButton()->IsEnabled());
    }
}

TEST_F(InstallRun, QuestionNamesTheSelectedRowWithCancelAsDefault)
{
    data.listing("listUsb", "/dev/disk/by-diskseq/7\nSanDisk Cruzer Blade \xe2\x80\x94 14.9 GiB (/dev/sdb)\n"
                            "/dev/disk/by-diskseq/9\nKingston DataTraveler \xe2\x80\x94 28.9 GiB (/dev/sdc)\n");
    FrameFixture f;
    choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
    // The second row is chosen so that a question which named the first entry would be noticed.
    selectItem(f.probe.targetList(), 1);
    ASSERT_TRUE(f.probe.waitForFacts());
    SeenMessage question;
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_NO, &question));
    EXPECT_EQ(question.message, "Everything on this disk will be erased.");
    // The question shows the row as the user saw it, not the by-diskseq path that goes to the
    // installer.
    EXPECT_EQ(question.extended.utf8_string(), "Kingston DataTraveler \xe2\x80\x94 28.9 GiB (/dev/sdc)\n\n"
                                               "Do you want to erase it and write the installer onto it?");
    EXPECT_EQ(question.caption, "Erase the target device?");
    // The mask keeps the button flags alone and leaves the icon out. Yes/No flags must be absent,
    // as the question has OK and Cancel with Cancel as default.
    EXPECT_EQ(question.style & (wxYES_NO | wxNO_DEFAULT | wxOK | wxCANCEL | wxCANCEL_DEFAULT),
              wxOK | wxCANCEL | wxCANCEL_DEFAULT);
    EXPECT_TRUE(question.style & wxICON_WARNING);
}

TEST_F(InstallRun, InternalDiskGetsTheStrongerWarning)
{
    // The words "Internal disk: " at the start of the row are what selects the stronger warning.
    const std::string internal = "Internal disk: Samsung SSD 970 EVO Plus 500GB \xe2\x80\x94 465.8 GiB (/dev/nvme0n1)";
    data.listing("listUsb", "/dev/disk/by-diskseq/1\n" + internal + "\n");
    FrameFixture f;
    chooseIsoAndTarget(f);
    SeenMessage question, box;
    wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK, &question), ExpectMessage(wxID_OK, &box));
    EXPECT_EQ(question.message, "This is an internal disk of this computer, not a USB stick. Everything on it will "
                                "be erased, including any operating system and files it holds.");
    // The row comes first in the smaller text, followed by an empty line; the wording after that
    // is left open here.
    EXPECT_EQ(question.extended.utf8_string().rfind(internal + "\n\n", 0), 0u) << question.extended.utf8_string();
    EXPECT_TRUE(question.style & wxCANCEL_DEFAULT);
    // Erase goes on as for any disk.
    EXPECT_EQ(fake.recorded(), nulJoined({"--noColor", "--forGui", "--format", iso, "/dev/disk/by-diskseq/1"}));
}

// A few GTK calls look at the real question while it is up.
extern "C" {
// Declared by hand with void* in place of GTK's own types, so no GTK header is needed. C linkage
// makes the names match the library's functions.
void* gtk_dialog_get_widget_for_response(void* dialog, int response);
void* gtk_widget_get_style_context(void* widget);
int gtk_style_context_has_class(void* context, const char* name);
void* gtk_window_get_default_widget(void* window);
int gtk_widget_get_mapped(void* widget);
const char* gtk_button_get_label(void* button);
void gtk_dialog_response(void* dialog, int response);
}

TEST(ConfirmErase, EraseLooksDestructiveAndCancelIsTheDefault)
{
    DataDir data;
    FrameFixture f;
    // GTK's own response numbers for OK and Cancel, which differ from the wxID values used
    // elsewhere.
    constexpr int gtkOk = -5, gtkCancel = -6;
    for (int response : {gtkCancel, gtkOk}) {
        ConfirmErase question(f.frame, "SanDisk Cruzer Blade", false);
        struct {
            bool seen = false;
            bool eraseDestructive = false;
            bool cancelPlain = false;
            bool cancelDefault = false;
            std::string eraseLabel;
        } shown;
        // Looks once the question is on the screen, then answers it as a click would.
        wxTimer look;
        // Runs inside the question's own event loop, because confirmed() below does not return
        // until it is answered.
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            void* dialog = question.GetHandle();
            // The timer goes on every 20 ms. Ticks before the dialog is on the screen and ticks
            // after the answer must do nothing.
            if (shown.seen || !dialog || !gtk_widget_get_mapped(dialog))
                return;
            shown.seen = true;
            void* erase = gtk_dialog_get_widget_for_response(dialog, gtkOk);
            void* cancel = gtk_dialog_get_widget_for_response(dialog, gtkCancel);
            auto destructive = [](void* button) {
                return gtk_style_context_has_class(gtk_widget_get_style_context(button), "destructive-action") != 0;
            };
            // A missing button leaves the flag false, so it shows up as a failed check instead of
            // a call on null.
            shown.eraseDestructive = erase && destructive(erase);
            shown.cancelPlain = cancel && !destructive(cancel);
            shown.cancelDefault = cancel && gtk_window_get_default_widget(dialog) == cancel;
            // The underscore in the expected "_Erase" marks the shortcut letter and is part of the
            // label GTK returns.
            shown.eraseLabel = erase && gtk_button_get_label(erase) ? gtk_button_get_label(erase) : "";
            // Ends the question's event loop, which lets confirmed() return the answer.
            gtk_dialog_response(dialog, response);
        });
        // Started before the question opens, since nothing after confirmed() runs while it is up.
        look.Start(20);
        const bool confirmed = question.confirmed();
        // The handler refers to this round's question and results, so the timer stops before they
        // go.
        look.Stop();
        // If the look never took place, the flags below are just their initial values and say
        // nothing about the dialog.
        ASSERT_TRUE(shown.seen);
        EXPECT_TRUE(shown.eraseDestructive);
        EXPECT_TRUE(shown.cancelPlain);
        EXPECT_TRUE(shown.cancelDefault);
        EXPECT_EQ(shown.eraseLabel, "_Erase");
        // The loop answers once with each button, and only the OK response may count as a
        // confirmation.
        EXPECT_EQ(confirmed, response == gtkOk);
    }
}

TEST(ConfirmErase, InternalDiskMarker)
{
    struct {
        // The marker counts only at the very start of the row and with this exact case, so a model
        // name that resembles it, or the same words further on, do not make a disk internal. The
        // marker with nothing behind it is enough; an empty row is not internal.
        const char* label;
        bool internal;
    } cases[] = {
        {"Internal disk: Samsung SSD \xe2\x80\x94 465.8 GiB (/dev/sda)", true},
        {"Internal disk: ", true},
        {"SanDisk Cruzer Blade \xe2\x80\x94 14.9 GiB (/dev/sdb)", false},
        {"internal disk: lower case is a model name", false},
        {"USB disk \xe2\x80\x94 1.0 GiB (/dev/sdb) Internal disk: ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmErase::isInternalDisk(wxString::FromUTF8(c.label)), c.internal) << c.label;
}
