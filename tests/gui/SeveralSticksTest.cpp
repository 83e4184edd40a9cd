// Installing on several sticks in one run: the choice of sticks, the
// installer's lines of each stick, the one question and password prompt,
// the progress of each stick and the result box that lists them.
#include "GuiTest.h"

#include "gui/SeveralSticksDialog.h"
#include "gui/SeveralSticksProgress.h"
#include "process/SeveralTargets.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

namespace {

using State = SeveralTargets::State;

// Yields an empty string for a file that does not exist, because the failed stream starts at its
// end. The tests rely on this: an empty record means the fake program never ran.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts a NUL after each argument, the last one included, so an argument holding blanks or quotes
// still compares exactly with what a fake recorded.
std::string nulJoined(const std::vector<std::string>& args)
{
    std::string joined;
    // The '\0' is added as a char and so becomes part of the string; as a "\0" literal it would
    // add nothing.
    for (const std::string& arg : args)
        joined += arg + '\0';
    return joined;
}

// SetValue changes the box but sends no event, so the event a click would cause is built and sent
// here. ProcessEvent returns after the handlers have run, so the caller can look at the Install
// button at once.
void check(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// Looks at direct children only, in the order they were added to the window. Callers use at(0) for
// the top text, so a text placed above it, or moved into a nested panel, changes what they find.
std::vector<wxString> textsOf(wxWindow* window)
{
    std::vector<wxString> texts;
    for (wxWindow* child : window->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabel());
    return texts;
}

/// What the sticks dialog showed, and which boxes it was answered with.
struct SeenSticks {
    bool seen = false;
    std::vector<wxString> texts;
    std::vector<wxString> rows;
    std::vector<bool> enabled;
    // Starts as true, so a test that expects false also fails when the dialog was never shown.
    bool installEnabledAtFirst = true;
    wxString installLabel;
    std::vector<std::size_t> chosen;
};

/// Answers the sticks dialog: checks the boxes of `indexes` in that order,
/// then presses Install (or Cancel).
class ExpectSticks : public wxExpectModalBase<SeveralSticksDialog, ExpectSticks> {
public:
    // `seen` is not owned and must outlive the wxTEST_DIALOG call. OnInvoked is const, so what it
    // saw can only leave through this pointer.
    ExpectSticks(std::vector<std::size_t> indexes, int answer, SeenSticks* seen)
        : indexes(std::move(indexes)), answer(answer), seen(seen)
    {
    }

protected:
    int OnInvoked(SeveralSticksDialog* dialog) const override
    {
        seen->seen = true;
        seen->texts = textsOf(dialog);
        for (wxCheckBox* box : dialog->boxes()) {
            seen->rows.push_back(box->GetLabel());
            seen->enabled.push_back(box->IsEnabled());
        }
        // Rows and button state are read before any box is checked; after the loop below, the
        // button would show the state that follows the choice.
        seen->installEnabledAtFirst = dialog->installButton()->IsEnabled();
        seen->installLabel = dialog->installButton()->GetLabel();
        for (std::size_t i : indexes)
            check(dialog->boxes().at(i), true);
        // Read from the dialog itself, so the test compares the dialog's own order with the order
        // of `indexes`: boxes checked as 1, 0 are expected back as 0, 1.
        seen->chosen = dialog->chosen();
        // The id becomes the result of ShowModal. No button event is sent, so handlers of the
        // Install button do not run here.
        return answer;
    }

private:
    std::vector<std::size_t> indexes;
    int answer;
    SeenSticks* seen;
};

// Held as UTF-8 bytes, so a wxString must be made from it with FromUTF8, and shown text is
// compared through utf8_string().
const std::string dash = " \xe2\x80\x94 ";

} // namespace

// The longest matching name must win: "/dev/sdb: x: Formatting..." also starts with "/dev/sdb: ",
// yet belongs to target 1. A result line gives `none` as its target although it names one; it is
// told apart by `result`.
TEST(SeveralTargets, LinesOfEachTargetAndTheirResults)
{
    // Names where one is the start of another, and one with ": " in it.
    SeveralTargets run({"/dev/sdb", "/dev/sdb: x", "/dev/sdc"});
    struct {
        const char* line;
        std::size_t target;
        bool result;
    } lines[] = {
        {"Checking the image...", SeveralTargets::Line::none, false},
        {"/dev/sdb: Partitioning /dev/sdb...", 0, false},
        {"/dev/sdb: x: Formatting...", 1, false},
        {"/dev/sdc: Formatting...", 2, false},
        {"/dev/sdd: Formatting...", SeveralTargets::Line::none, false},
        {"/dev/sdc: No space left on the device.", 2, false},
        {"/dev/sdb: Verifying...", 0, false},
        {"result=0 /dev/sdb", SeveralTargets::Line::none, true},
        {"result=0 /dev/sdb: x", SeveralTargets::Line::none, true},
        {"result=6 /dev/sdc", SeveralTargets::Line::none, true},
        // Not result lines: no code, an unknown target, no blank.
        {"result= /dev/sdb", SeveralTargets::Line::none, false},
        {"result=0 /dev/sdz", SeveralTargets::Line::none, false},
        {"result=0/dev/sdb", SeveralTargets::Line::none, false},
        {"Results: /dev/sdb: done; /dev/sdb: x: done; /dev/sdc: failed (exit code 6).", SeveralTargets::Line::none,
         false},
    };
    for (const auto& l : lines) {
        const SeveralTargets::Line taken = run.take(l.line);
        EXPECT_EQ(taken.target, l.target) << l.line;
        EXPECT_EQ(taken.result, l.result) << l.line;
    }
    // The exit code 6 is for the whole run. Targets 0 and 1 already have a result line with code 0
    // and must stay Done.
    run.finish(6, "Results: ...");
    const auto& targets = run.targets();
    EXPECT_EQ(targets[0].state, State::Done);
    // "result=0 /dev/sdb" came after this line, so a result line must not replace what the target
    // last said.
    EXPECT_EQ(targets[0].said, "Verifying...");
    EXPECT_EQ(targets[1].state, State::Done);
    EXPECT_EQ(targets[2].state, State::Failed);
    EXPECT_EQ(targets[2].code, 6);
    EXPECT_EQ(targets[2].said, "No space left on the device.") << "its own last line says why";
}

// Covers runs in which finish() has to settle the state from the exit code. With several targets,
// a failure gives each of them that code and the run's last line, while success leaves `said`
// empty.
TEST(SeveralTargets, WithoutResultLinesTheRunDecides)
{
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        std::vector<std::string> lines;
        long exitCode;
        State state;
        std::string said;
    } cases[] = {
        // One target: the installer names none, every line is its own.
        {"one target done", {"/dev/sdb"}, {"Formatting...", "result=0 /dev/sdb"}, 0, State::Done, "result=0 /dev/sdb"},
        {"one target failed", {"/dev/sdb"}, {"Formatting...", "The stick went away."}, 3, State::Failed,
         "The stick went away."},
        // A check that refuses the whole run before any write.
        {"refused before writing", {"/dev/sdb", "/dev/sdc"}, {"Checking the image...", "/dev/sdc is too small."}, 5,
         State::Failed, "/dev/sdc is too small."},
        {"no result lines but done", {"/dev/sdb", "/dev/sdc"}, {"Done."}, 0, State::Done, ""},
    };
    for (const auto& c : cases) {
        SeveralTargets run(c.targets);
        // The last line is kept by the caller and handed to finish(), as take() may have given it
        // to no target.
        std::string last;
        for (const std::string& line : c.lines) {
            run.take(line);
            last = line;
        }
        run.finish(c.exitCode, last);
        for (const SeveralTargets::Target& target : run.targets()) {
            EXPECT_EQ(target.state, c.state) << c.name << ": " << target.name;
            EXPECT_EQ(target.said, c.said) << c.name << ": " << target.name;
            if (c.state == State::Failed) {
                EXPECT_EQ(target.code, c.exitCode) << c.name;
            }
        }
    }
}

// Drives the dialog without showing it modally, so each change of a box can be followed by a look
// at the button and at chosen().
TEST(SeveralSticksDialog, TooSmallCannotBeCheckedAndInstallNeedsOne)
{
    DataDir data;
    FrameFixture f;
    SeveralSticksDialog dialog(
        f.frame, "Windows 11 24H2 (26100)",
        {{wxString::FromUTF8("A" + dash + "14.9 GiB (/dev/sdb)"), false},
         {wxString::FromUTF8("B" + dash + "64.0 MiB (/dev/sdc)" + dash + "too small: needs 1.5 GiB"), true},
         {wxString::FromUTF8("C" + dash + "28.9 GiB (/dev/sdd)"), false}});
    // Stops the test here on a wrong count, since the lines below index the boxes directly.
    ASSERT_EQ(dialog.boxes().size(), 3u);
    EXPECT_EQ(textsOf(&dialog).at(0), "Windows 11 24H2 (26100)");
    EXPECT_TRUE(dialog.boxes()[0]->IsEnabled());
    EXPECT_FALSE(dialog.boxes()[1]->IsEnabled());
    EXPECT_TRUE(dialog.boxes()[1]->GetLabel().Contains("too small: needs 1.5 GiB"));
    EXPECT_EQ(dialog.installButton()->GetLabel(), "Install");
    EXPECT_FALSE(dialog.installButton()->IsEnabled());

    // Checked out of order, given in the list's order; the too-small one never.
    check(dialog.boxes()[2], true);
    EXPECT_TRUE(dialog.installButton()->IsEnabled());
    check(dialog.boxes()[0], true);
    dialog.boxes()[1]->SetValue(true); // disabled: a click cannot do it, and it would not count
    EXPECT_EQ(dialog.chosen(), (std::vector<std::size_t>{0, 2}));
    check(dialog.boxes()[0], false);
    check(dialog.boxes()[2], false);
    // The box of the too-small stick still has its tick from above, so the button too must ignore
    // it and not just chosen().
    EXPECT_FALSE(dialog.installButton()->IsEnabled()) << "none checked";
    EXPECT_TRUE(dialog.chosen().empty());
}

// Feeds one installer run line by line and checks all three rows after each line. The first list
// holds the names the installer's lines begin with; the second, in the same order, holds the
// labels shown to the user.
TEST(SeveralSticksProgress, EachStickHasItsStateAndTheResultsAreListed)
{
    DataDir data;
    FrameFixture f;
    SeveralSticksProgress progress(f.frame, f.panel, {"/dev/sdb", "/dev/sdc", "/dev/sdd"},
                                   {"Stick B", "Stick C", "Stick D"});
    wxProgressDialog* dialog = progress.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Installing...");
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(progress.stateShown(i), "Waiting...") << i;
    const std::vector<wxString> texts = textsOf(dialog);
    for (const char* label : {"Stick B", "Stick C", "Stick D"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label << " has its row";

    // The states add up: each entry gives all rows after its line, so a line of one stick must
    // leave the other two as they were. "20%" changes no row, and the last words of /dev/sdd gain
    // "Failed: " only when "result=6 /dev/sdd" arrives.
    const struct {
        const char* line;
        const char* states[3];
    } steps[] = {
        {"Checking the image...", {"Waiting...", "Waiting...", "Waiting..."}},
        {"/dev/sdb: Formatting...", {"Formatting...", "Waiting...", "Waiting..."}},
        {"/dev/sdc: Formatting...", {"Formatting...", "Formatting...", "Waiting..."}},
        {"20%", {"Formatting...", "Formatting...", "Waiting..."}},
        {"/dev/sdc: Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left",
         {"Formatting...", "Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left", "Waiting..."}},
        {"/dev/sdd: No space left on the device.", {"Formatting...", "Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left", "No space left on the device."}},
        {"/dev/sdb: Verifying...", {"Verifying...", "Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left", "No space left on the device."}},
        {"result=0 /dev/sdb", {"Done", "Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left", "No space left on the device."}},
        {"result=0 /dev/sdc", {"Done", "Done", "No space left on the device."}},
        {"result=6 /dev/sdd", {"Done", "Done", "Failed: No space left on the device."}},
        {"Results: /dev/sdb: done; /dev/sdc: done; /dev/sdd: failed (exit code 6).",
         {"Done", "Done", "Failed: No space left on the device."}},
    };
    for (const auto& step : steps) {
        progress.handle(step.line);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(progress.stateShown(i).utf8_string(), step.states[i]) << step.line << ", stick " << i;
    }
    // The whole-job percentage and the latest line, as for one stick.
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* gauge = dynamic_cast<wxGauge*>(child)) {
            // Set by the "20%" step. Later lines, such as "Writing 1.0 GiB of 4.0 GiB", speak of
            // one stick and must not move it.
            EXPECT_EQ(gauge->GetValue(), 20);
        }
    }
    EXPECT_TRUE(textsOf(dialog).at(0).StartsWith("Results: /dev/sdb: done;")) << textsOf(dialog).at(0);
    EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)) << "Cancel, as for one stick";

    // finish() comes before destroy(), and the results and the log are read after both, so neither
    // may depend on the window still being there.
    progress.finish(6);
    progress.destroy();
    EXPECT_FALSE(progress.allDone());
    EXPECT_EQ(progress.results().utf8_string(), "Stick B" + dash + "Done\nStick C" + dash + "Done\nStick D" + dash +
                                                    "Failed: No space left on the device.\n");
    // "20%" is missing here as well: it moves the gauge but is not kept as a line of the log.
    EXPECT_EQ(progress.log().utf8_string(),
              "Checking the image...\n/dev/sdb: Formatting...\n/dev/sdc: Formatting...\n"
              "/dev/sdc: Writing 1.0 GiB of 4.0 GiB at 30.0 MiB/s, 2:10 left\n/dev/sdd: No space left on the device.\n"
              "/dev/sdb: Verifying...\nResults: /dev/sdb: done; /dev/sdc: done; /dev/sdd: failed (exit code 6).\n")
        << "the result lines are for the window only";
}

namespace {

/// Stick sizes as the kernel would give them: /dev/sdd is a 64 MiB stick.
std::optional<std::uint64_t> smallSdd(const std::string& identifier)
{
    if (identifier == "/dev/sdd")
        return 64u << 20;
    return std::nullopt;
}

} // namespace

// Runs the real window against fake programs found through PATH. The environment and the size
// source are shared by the whole process, so the constructor sets them and the destructor must put
// them back for later tests.
class SeveralSticksRun : public testing::Test {
protected:
    SeveralSticksRun()
    {
        // The listing goes in pairs of lines: the identifier handed to the installer, then the
        // label shown. For the first stick they differ, which shows that the run gets the
        // identifier and not the /dev/sdb of the label.
        data.listing("listUsb", first + "\nSanDisk Cruzer Blade" + dash + "14.9 GiB (/dev/sdb)\n"
                                "/dev/sdc\nKingston DataTraveler" + dash + "28.9 GiB (/dev/sdc)\n"
                                "/dev/sdd\nUSB disk" + dash + "64.0 MiB (/dev/sdd)\n"
                                "/dev/nvme0n1\nInternal disk: Samsung SSD" + dash + "465.8 GiB (/dev/nvme0n1)\n");
        data.listing("listDvdDrive", "");
        // The quotes, blanks and $HOME in the name would be changed or split by a shell unless the
        // command line quotes them properly.
        iso = data.dir().write("it's a \"win\" $HOME.iso", "iso");
        const std::string dir = data.dir().path();
        // neededDiskBytes is 1.5 * 1073741824 = 1610612736, the source of "too small: needs 1.5
        // GiB" in the rows.
        facts = data.dir().write("facts", "windows=10\nversion=10.0.19045.2965\narchitecture=amd64\n"
                                          "edition=1 Windows 10 Pro\ntotalBytes=1540000000\n"
                                          "neededDiskBytes=1610612736\nsetupOptions=no\n");
        // The fakes come first so that they win over installed programs of the same name; the old
        // PATH stays behind them for ordinary tools such as sh.
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        // The destructor unsets what is listed here, so a variable added to this list needs no
        // clean-up of its own. The two FAIL variables are set by one test only and are unset by
        // name.
        vars = {{"FAKE_GKSUDO_ARGS", dir + "/gksudo.args"}, {"FAKE_GKSUDO_CALLS", dir + "/gksudo.calls"},
                {"FAKE_QUILLON_ARGS", dir + "/quillon.args"}, {"FAKE_QUILLON_INSPECT", facts},
                {"FAKE_QUILLON_SEVERAL", "1"}, {"XDG_CACHE_HOME", dir + "/cache"}};
        for (const auto& var : vars)
            setenv(var.first.c_str(), var.second.c_str(), 1);
        MainPanelProbe::sizesFrom(&smallSdd);
    }
    ~SeveralSticksRun() override
    {
        MainPanelProbe::sizesOfLoopDevicesOnly();
        setenv("PATH", oldPath.c_str(), 1);
        for (const auto& var : vars)
            unsetenv(var.first.c_str());
        unsetenv("FAKE_QUILLON_FAIL_TARGET");
        unsetenv("FAKE_QUILLON_FAIL_MESSAGE");
    }
    // Waits for the facts, as the menu item depends on them. ASSERT_TRUE needs a function
    // returning void, and a failure leaves this helper but not the calling test.
    void chooseIso(FrameFixture& f)
    {
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
        ASSERT_TRUE(f.probe.waitForFacts());
    }
    // Sends the menu event straight to the frame, so it arrives even when the item is disabled. It
    // returns only after the handler is through, dialogs included, which is why it can stand
    // inside wxTEST_DIALOG.
    static void openItem(FrameFixture& f)
    {
        wxCommandEvent pick(wxEVT_COMMAND_MENU_SELECTED, f.frame->severalId());
        pick.SetEventObject(f.frame);
        f.frame->GetEventHandler()->ProcessEvent(pick);
    }
    // Asks the frame's update handler with a fresh event and reads its answer, so no menu has to
    // be opened.
    static bool itemEnabled(FrameFixture& f)
    {
        wxUpdateUIEvent update(f.frame->severalId());
        f.frame->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }
    std::string recorded(const char* name) const { return readFile(data.dir().path() + "/" + name); }

    // Unquoted, a shell would run $(id) and trip over the quotes; the tests expect the name to
    // arrive unchanged.
    const std::string first = "/dev/disk/by-id/usb-It's \"a\" stick $(id)";
    DataDir data;
    std::string iso, facts;
    // Initialised before the constructor's body runs, so it holds the PATH from before the fakes
    // were put in front.
    std::string oldPath = std::getenv("PATH");
    std::vector<std::pair<std::string, std::string>> vars;
};

// Follows a whole run twice, once with success and once with /dev/sdc failing. Each case has its
// own window but shares the data directory, so records left by the first case must not count for
// the second.
TEST_F(SeveralSticksRun, OneQuestionOnePromptOneRunOverTheChosenSticks)
{
    const std::string rowA = "SanDisk Cruzer Blade" + dash + "14.9 GiB (/dev/sdb)";
    const std::string rowC = "Kingston DataTraveler" + dash + "28.9 GiB (/dev/sdc)";
    struct Case {
        const char* name;
        const char* failing; ///< the stand-in fails this target, or nullptr
        long icon;
        std::string message;
    } cases[] = {
        {"every stick done", nullptr, wxICON_INFORMATION,
         "Installation succeded !\n\n" + rowA + dash + "Done\n" + rowC + dash + "Done\n"},
        {"one stick failed", "/dev/sdc", wxICON_ERROR,
         "Installation failed !\n\n" + rowA + dash + "Done\n" + rowC + dash +
             "Failed: No space left on /dev/sdc.\n\nExit code: 6\nLog:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failing) {
            setenv("FAKE_QUILLON_FAIL_TARGET", c.failing, 1);
            setenv("FAKE_QUILLON_FAIL_MESSAGE", "No space left on /dev/sdc.", 1);
        }
        // Without this, the call of the first case could be taken for one of the second, and the
        // count of password prompts would mean nothing.
        std::remove((data.dir().path() + "/gksudo.calls").c_str());
        FrameFixture f;
        EXPECT_FALSE(itemEnabled(f)) << "no source chosen";
        chooseIso(f);
        EXPECT_TRUE(itemEnabled(f));
        const wxString factsLine = f.probe.facts()->text()->GetLabel();

        SeenSticks sticks;
        SeenMessage question, box;
        // The third row's box is checked first; the run takes the list's order.
        wxTEST_DIALOG(openItem(f), ExpectSticks({1, 0}, wxID_OK, &sticks), ExpectErase(wxID_OK, &question),
                      ExpectMessage(wxID_OK, &box));
        // Cleared right after the run so that the failure stays with its own case.
        unsetenv("FAKE_QUILLON_FAIL_TARGET");

        ASSERT_TRUE(sticks.seen);
        EXPECT_EQ(sticks.texts.at(0), factsLine) << "the medium's facts line, as the window shows it";
        ASSERT_EQ(sticks.rows.size(), 4u);
        EXPECT_EQ(sticks.rows[0].utf8_string(), rowA);
        EXPECT_EQ(sticks.rows[2].utf8_string(), "USB disk" + dash + "64.0 MiB (/dev/sdd)" + dash + "too small: needs 1.5 GiB");
        EXPECT_EQ(sticks.enabled, (std::vector<bool>{true, true, false, true}));
        EXPECT_FALSE(sticks.installEnabledAtFirst);
        EXPECT_EQ(sticks.chosen, (std::vector<std::size_t>{0, 1}));

        EXPECT_EQ(question.caption, "Erase the target devices?");
        EXPECT_EQ(question.message, "Everything on each of these disks will be erased.");
        EXPECT_EQ(question.extended.utf8_string(),
                  rowA + "\n" + rowC + "\n\nDo you want to erase them and write the installer onto each?");
        // Cancel is the default button, so pressing Enter by habit erases nothing.
        EXPECT_TRUE(question.style & wxCANCEL_DEFAULT);

        EXPECT_EQ(recorded("gksudo.calls"), "called\n") << "one password prompt";
        // What the fake received after the shell had split the command: one call with both sticks
        // as separate arguments, in list order, each name byte for byte as it was listed.
        EXPECT_EQ(recorded("quillon.args"), nulJoined({"--noColor", "--forGui", "--format", iso, first, "/dev/sdc"}));
        // The command is one single argument of sh -c. A quote inside a name becomes '\'' (close,
        // escaped quote, open again), so it's turns into 'it'\''s'. With 2>&1 the error output
        // joins the normal output.
        EXPECT_EQ(recorded("gksudo.args"),
                  nulJoined({"--description", "Quillon", "--", "sh", "-c",
                             "quillon --noColor --forGui --format '" + iso.substr(0, iso.find("it's")) +
                                 "it'\\''s a \"win\" $HOME.iso' '/dev/disk/by-id/usb-It'\\''s \"a\" stick $(id)' "
                                 "'/dev/sdc' 2>&1"}));

        EXPECT_EQ(box.caption, "Installation");
        EXPECT_TRUE(box.style & c.icon);
        const std::string shown = box.message.utf8_string();
        // Only the start is compared here, because on failure the message goes on with the log,
        // checked below.
        EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
        if (c.failing) {
            // The installer's log follows, its result lines left out.
            EXPECT_EQ(shown.find("result="), std::string::npos) << shown;
            // The line break and "/dev/sdc: " in front mark this as the line in the log; the row
            // above it has "Failed: " before the same words.
            EXPECT_NE(shown.find("\n/dev/sdc: No space left on /dev/sdc.\n"), std::string::npos) << shown;
            EXPECT_TRUE(box.message.EndsWith("/dev/sdc: failed (exit code 6).\n")) << shown;
        } else {
            EXPECT_EQ(shown, c.message) << "no log when every stick is done";
        }
    }
}

TEST_F(SeveralSticksRun, InternalDiskAmongThemGetsTheStrongerWarning)
{
    FrameFixture f;
    chooseIso(f);
    SeenSticks sticks;
    SeenMessage question;
    // Row 3 is the internal disk. No result box is listed as expected, so one appearing after
    // Cancel would fail the test.
    wxTEST_DIALOG(openItem(f), ExpectSticks({0, 3}, wxID_OK, &sticks), ExpectErase(wxID_CANCEL, &question));
    EXPECT_EQ(question.message, "One of these is an internal disk of this computer, not a USB stick. Everything on "
                                "each of them will be erased, including any operating system and files it holds.");
    EXPECT_TRUE(question.extended.utf8_string().find("Internal disk: Samsung SSD") != std::string::npos);
    // The record files are never created in this test, and a missing file reads as empty.
    EXPECT_EQ(recorded("gksudo.calls"), "") << "Cancel at the question runs nothing";
    EXPECT_EQ(recorded("quillon.args"), "");
}

TEST_F(SeveralSticksRun, NothingRunsWithoutAChoiceOrAWindowsMedium)
{
    {
        FrameFixture f;
        chooseIso(f);
        SeenSticks sticks;
        // Cancel in the sticks dialog: no question follows (another box would fail the test).
        wxTEST_DIALOG(openItem(f), ExpectSticks({0, 1}, wxID_CANCEL, &sticks));
        EXPECT_TRUE(sticks.seen);
    }
    // The temporary stream is flushed and closed at the end of this statement, before the next
    // window has the medium inspected.
    std::ofstream(facts, std::ios::trunc) << "failure=notWindows\nmessage=No sources/install.wim.\n";
    setenv("FAKE_QUILLON_INSPECT_EXIT", "3", 1);
    {
        FrameFixture f;
        // The wait for facts must succeed here too: a refused medium also ends the inspection.
        chooseIso(f);
        EXPECT_FALSE(itemEnabled(f)) << "not a Windows medium";
        // Picked anyway (no menu would let it): it says why, nothing more.
        SeenMessage box;
        wxTEST_DIALOG(openItem(f), ExpectMessage(wxID_OK, &box));
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(box.message.utf8_string().rfind("The chosen source is not a Windows installation medium.", 0), 0u);
    }
    // This variable is not among those the destructor unsets, so the test clears it itself.
    unsetenv("FAKE_QUILLON_INSPECT_EXIT");
    // Holds for both blocks above, as they share one data directory.
    EXPECT_EQ(recorded("gksudo.calls"), "");
    EXPECT_EQ(recorded("quillon.args"), "");
}
