// The Windows Setup options: offered only when `quillon --inspect` reports
// Windows 11 media, filled from this computer (a fake root folder), shown
// in words, remembered, and reaching the installer byte for byte; the
// password handed over in a private file, never on the command line.
#include "GuiTest.h"
#include "LocaleEnvironment.h"

#include "gui/ConfirmErase.h"
#include "gui/PrivatePasswordFile.h"
#include "gui/SetupOptionsDialog.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names in `folder`, "." and ".." left out, joined by spaces.
std::string entriesOf(const std::string& folder)
{
    std::string names;
    // A folder that cannot be opened gives "" just like an empty one. The order of readdir is
    // unspecified, so a comparison with several names would need sorting first.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names += std::string(names.empty() ? "" : " ") + entry->d_name;
        closedir(dir);
    }
    return names;
}

// Ends each word with a NUL, the last one too, so word boundaries stay visible whatever the words
// contain: "a b" and "c" give "a b", NUL, "c", NUL. The character '\0' is appended because a "\0"
// literal would count as an empty string and add nothing.
std::string nulJoined(const std::vector<std::string>& args)
{
    std::string joined;
    for (const std::string& arg : args)
        joined += arg + '\0';
    return joined;
}

/// Stand-ins first on PATH, an inspection answer of our choosing, and a
/// private settings file in place of the user's.
class SetupRun : public testing::Test {
protected:
    // PATH must be set, since a std::string cannot be built from a null pointer. The copy is taken
    // before the body changes the variable, and the destructor puts it back.
    SetupRun() : oldPath(std::getenv("PATH"))
    {
        // Quotes, spaces and $(id) make the identifier change if a shell ever evaluates it, and
        // the byte comparison of the arguments would then fail. The name of the ISO file below
        // does the same with a variable and backticks.
        data.listing("listUsb", "/dev/disk/by-id/usb-It's \"a\" stick $(id)\nStick\n");
        data.listing("listDvdDrive", "");
        iso = data.dir().write("it's a \"win\" $HOME `touch ran`; é.iso", "iso");
        std::string dir = data.dir().path();
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        setenv("FAKE_QUILLON_ARGS", (dir + "/quillon.args").c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT_ARGS", (dir + "/inspect.args").c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT", (dir + "/inspect.out").c_str(), 1);
        setenv("FAKE_QUILLON_OUTPUT", (dir + "/quillon.out").c_str(), 1);
        // The password file is gone once the run ends, so the tests look at a copy made during the
        // run.
        setenv("FAKE_QUILLON_PASSWORD", (dir + "/password.copy").c_str(), 1);
        // The unnamed stream is closed at the end of the statement, so the output is complete on
        // disk before any run reads it.
        std::ofstream(dir + "/quillon.out") << "Done.\n";
        // This computer: a German keyboard in Berlin.
        sources.root = data.dir().makeDir("root");
        data.dir().write("root/etc/default/keyboard", "XKBLAYOUT=\"de\"\nXKBVARIANT=\"\"\n");
        // The link needs root/etc, so it comes after the keyboard file that is written there.
        // symlink does not check its target, so the link can be made even where the zone's file is
        // absent.
        EXPECT_EQ(symlink("/usr/share/zoneinfo/Europe/Berlin", (sources.root + "/etc/localtime").c_str()), 0);
        data.dir().write("root/usr/share/zoneinfo/zone1970.tab",
                         "#codes\tcoordinates\tTZ\tcomments\nDE,DK\t+5230+01322\tEurope/Berlin\n"
                         "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n");
        // `false` fails without output, so the keyboard has to come from the fake root's file and
        // not from the machine that runs the test.
        sources.localectl = "false";
        // The password's private folders go to a runtime folder of the test's own.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // An optional keeps "not set" apart from "set but empty", so that the destructor can
        // restore either state.
        oldRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
        runtimeDir = data.dir().makeDir("runtime");
        // A folder that others may enter is passed over in favour of /tmp, and the checks on
        // runtimeDir would then look in the wrong place.
        chmod(runtimeDir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        // Set returns the configuration it replaces, which is kept for the destructor. The new one
        // writes to settings.ini in the test's folder, so choices remembered by the dialogs don't
        // reach the user's settings.
        previousConfig = wxConfigBase::Set(new wxFileConfig("quillon-test", "", dir + "/settings.ini", "",
                                                            wxCONFIG_USE_LOCAL_FILE));
    }
    ~SetupRun() override
    {
        // Set hands back the fixture's configuration, which is deleted here. This happens in the
        // destructor's body, before `data` is destroyed, so the settings file's folder still
        // exists if the configuration writes to it on deletion.
        delete wxConfigBase::Set(previousConfig);
        setenv("PATH", oldPath.c_str(), 1);
        oldRuntime ? setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        for (const char* name : {"FAKE_QUILLON_ARGS", "FAKE_QUILLON_INSPECT_ARGS", "FAKE_QUILLON_INSPECT",
                                 "FAKE_QUILLON_OUTPUT", "FAKE_QUILLON_PASSWORD"})
            unsetenv(name);
    }

    // Replaces the whole answer, and the file is closed on return. Call it before clickInstall,
    // which chooses the source and waits for its facts.
    void inspectionSays(const std::string& facts) const
    {
        std::ofstream(data.dir().path() + "/inspect.out", std::ios::trunc) << facts;
    }
    std::string installerArgs() const { return readFile(data.dir().path() + "/quillon.args"); }
    std::string inspectArgs() const { return readFile(data.dir().path() + "/inspect.args"); }
    // The command when no option is chosen. Source and target are one word each, with their
    // quotes, spaces and dollar signs untouched.
    std::string plainArgs() const
    {
        return nulJoined({"--noColor", "--forGui", "--format", iso, "/dev/disk/by-id/usb-It's \"a\" stick $(id)"});
    }
    std::string passwordCopy() const { return readFile(data.dir().path() + "/password.copy"); }
    // Goes from choosing the source to pressing Install, and returns once the dialogs this opens
    // have been answered; callers therefore wrap it in wxTEST_DIALOG. A failed ASSERT leaves just
    // this function, not the test that called it.
    void clickInstall(FrameFixture& f) const
    {
        // Set before the click, so that the options dialog is filled from the fake root.
        f.probe.computerSources() = sources;
        choosePath(f.probe.isoPicker(), wxString::FromUTF8(iso));
        selectItem(f.probe.targetList(), 0);
        // The facts come in the background; Install is pressed once they are in.
        ASSERT_TRUE(f.probe.waitForFacts());
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, f.probe.installButton()->GetId());
        click.SetEventObject(f.probe.installButton());
        f.probe.installButton()->GetEventHandler()->ProcessEvent(click);
    }

    DataDir data;
    std::string iso;
    std::string oldPath;
    wxConfigBase* previousConfig = nullptr;
    ComputerSettings::Sources sources;
    std::string runtimeDir;
    std::optional<std::string> oldRuntime;
};

// One key=value pair on each line. Media with setupOptions=yes get the options dialog;
// OfferedOnlyForWindows11Media covers the other answers.
const char* const windows11 = "source=x\nwindows=11\narchitecture=amd64\nanswerFile=\nsetupOptions=yes\n";

/// What the options dialog showed when it opened.
struct SeenOptions {
    // Indexed by the value of SetupOptionsDialog::Option, from 0 to 5.
    std::vector<bool> ticked;
    std::string name, password;
    wxString regionalLabel;
    SetupChoice chosen; ///< as it stood
};

/// Answers the options dialog: ticks `ticked`, types `name` and the password
/// (twice), presses `answer`; records what it showed when it opened.
class ExpectOptions : public wxExpectModalBase<SetupOptionsDialog, ExpectOptions> {
public:
    // With `seen` null nothing is recorded; otherwise it must outlive the dialog. Left at their
    // defaults, the name and password clear the fields.
    ExpectOptions(int answer, std::vector<SetupOptionsDialog::Option> ticked, std::string name = "",
                  SeenOptions* seen = nullptr, std::string password = "")
        : answer(answer), ticked(std::move(ticked)), name(std::move(name)), seen(seen), password(std::move(password))
    {
    }

protected:
    // The returned value becomes the result of ShowModal, and no button is really pressed. Checks
    // tied to a click on OK are therefore not run here; TheAccountAndItsPassword sends that click
    // itself.
    int OnInvoked(SetupOptionsDialog* dialog) const override
    {
        // Recording comes first because the lines below overwrite every field it reads.
        if (seen) {
            for (int i = 0; i < 6; ++i)
                seen->ticked.push_back(dialog->checkBox(SetupOptionsDialog::Option(i))->GetValue());
            seen->name = dialog->accountField()->GetValue().utf8_string();
            seen->password = dialog->passwordField()->GetValue().utf8_string();
            seen->regionalLabel = dialog->checkBox(SetupOptionsDialog::RegionalSettings)->GetLabel();
            seen->chosen = dialog->choice();
        }
        // All boxes are cleared first, so that ticks remembered from an earlier run do not mix
        // with those asked for. SetValue sends no check box event, so fields that follow a box may
        // still be disabled while they are filled.
        for (int i = 0; i < 6; ++i)
            dialog->checkBox(SetupOptionsDialog::Option(i))->SetValue(false);
        for (auto option : ticked)
            dialog->checkBox(option)->SetValue(true);
        dialog->accountField()->SetValue(wxString::FromUTF8(name));
        dialog->passwordField()->SetValue(wxString::FromUTF8(password));
        dialog->passwordAgainField()->SetValue(wxString::FromUTF8(password));
        return answer;
    }

private:
    int answer;
    std::vector<SetupOptionsDialog::Option> ticked;
    std::string name;
    // Not owned. OnInvoked is const and writes its record through this pointer.
    SeenOptions* seen;
    std::string password;
};

} // namespace

TEST_F(SetupRun, OfferedOnlyForWindows11Media)
{
    struct Case {
        const char* facts;
        bool offered;
    } cases[] = {
        {"windows=10\nsetupOptions=no\n", false},
        {"windows=11\nanswerFile=autounattend.xml\nsetupOptions=no\n", false}, // its own answer file
        {"", false},                                                            // not Windows media
        {"windows=11\nsetupOptions=yes\n", true},
    };
    // The fixture is shared by the rows, but each row gets its own answer file and a new frame, so
    // the facts of one source are not reused for the next.
    for (const auto& c : cases) {
        inspectionSays(c.facts);
        FrameFixture f;
        if (c.offered) {
            // The expectations are met in the order given, and both a missing and an unexpected
            // dialog fail the test. The lists themselves thus show whether the options dialog came
            // up, and that it came before the erase question.
            wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_OK, {}), ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
        } else {
            wxTEST_DIALOG(clickInstall(f), ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
        }
        // The inspection ran as the user (no gksudo), on the source as one word.
        EXPECT_EQ(inspectArgs(), nulJoined({"--forGui", "--inspect", iso})) << c.facts;
        // Nothing chosen: exactly the usual command.
        EXPECT_EQ(installerArgs(), plainArgs()) << c.facts;
    }
}

TEST_F(SetupRun, ChosenOptionsReachTheInstallerByteForByte)
{
    inspectionSays(windows11);
    // The name holds a single quote, double quotes, a variable, backticks, a semicolon and a
    // letter outside ASCII: each would be altered by some slip in quoting or encoding.
    const std::string hostile = "O'Neil \"$x\" `id`;é";
    const std::string password = "pa$$ 'wörd' \"$(id)\"";
    {
        // LC_ALL outranks LANG and the other LC_ variables, so the formats are French whatever the
        // machine's own locale. The object must live through the whole run, hence the block.
        LocaleEnvironment french({{"LC_ALL", "fr_FR.UTF-8"}});
        FrameFixture f;
        using O = SetupOptionsDialog;
        wxTEST_DIALOG(clickInstall(f),
                      ExpectOptions(wxID_OK,
                                    {O::BypassRequirements, O::NoOnlineAccount, O::LocalAccount, O::RegionalSettings,
                                     O::SkipPrivacy, O::NoEncryption},
                                    hostile, nullptr, password),
                      ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
    }
    // The password comes by a file of its own, by its path alone.
    std::string args = installerArgs();
    // This piece of the password has no character that a shell treats specially, so it would be
    // found even if the rest had been quoted or escaped.
    EXPECT_EQ(args.find("wörd"), std::string::npos) << "the password on the command line";
    // The NUL is part of the search text, so a longer word that merely begins with the flag does
    // not match.
    const std::string flag = std::string("--password-file") + '\0';
    std::size_t at = args.find(flag);
    // Must stop the test here: the position is used for arithmetic in the next statement.
    ASSERT_NE(at, std::string::npos) << args;
    // The file's name differs from run to run, so it is cut out of the arguments. The flag with
    // its NUL is 16 bytes: the path begins at `at` + 16 and ends before the next NUL.
    std::string file = args.substr(at + flag.size(), args.find('\0', at + flag.size()) - at - flag.size());
    // With the path known, the whole command can be compared: words, order and nothing extra.
    // Options come before --format, and the source and target come last.
    EXPECT_EQ(args, nulJoined({"--noColor", "--forGui", "--bypass-requirements", "--no-online-account",
                               "--local-account", hostile, "--password-file", file, "--regional-settings",
                               "fr_FR.UTF-8", "--keyboard", "de", "--time-zone", "Europe/Berlin",
                               "--skip-privacy-questions", "--no-device-encryption", "--format", iso,
                               "/dev/disk/by-id/usb-It's \"a\" stick $(id)"}));
    // Only this user could read it, in a folder of its own; it is gone after the run.
    EXPECT_EQ(passwordCopy(), password + "\n600 700 " + std::to_string(getuid()) + "\n");
    // "/quillon-" is 9 characters long, so this compares the runtime folder plus that beginning
    // and leaves the rest of the name open.
    EXPECT_EQ(file.compare(0, runtimeDir.size() + 9, runtimeDir + "/quillon-"), 0) << file;
    EXPECT_EQ(entriesOf(runtimeDir), "") << "the password's file or folder is still there";

    // One option alone adds only its own words.
    FrameFixture f;
    // The six choices of the first run may be remembered by now; ExpectOptions clears them before
    // it ticks its one box, so none of them may show up in this command.
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_OK, {SetupOptionsDialog::NoEncryption}), ExpectErase(wxID_OK),
                  ExpectMessage(wxID_OK));
    EXPECT_EQ(installerArgs(), nulJoined({"--noColor", "--forGui", "--no-device-encryption", "--format", iso,
                                          "/dev/disk/by-id/usb-It's \"a\" stick $(id)"}));
}

TEST_F(SetupRun, NoPasswordFileWhenTheEraseIsRefused)
{
    inspectionSays(windows11);
    FrameFixture f;
    wxTEST_DIALOG(clickInstall(f),
                  ExpectOptions(wxID_OK, {SetupOptionsDialog::LocalAccount}, "anna", nullptr, "s3cret"),
                  ExpectErase(wxID_NO));
    EXPECT_EQ(installerArgs(), "");
    EXPECT_EQ(entriesOf(runtimeDir), "");
}

TEST_F(SetupRun, CancelRunsNothing)
{
    inspectionSays(windows11);
    FrameFixture f;
    // One expectation alone: neither the erase question nor a closing message may follow a
    // cancelled options dialog.
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_CANCEL, {SetupOptionsDialog::BypassRequirements}));
    EXPECT_EQ(installerArgs(), "") << "the installer ran";
}

TEST_F(SetupRun, ChoicesAreRememberedBetweenRuns)
{
    inspectionSays(windows11);
    {
        // This frame is destroyed before the second one is made, so what the second shows cannot
        // come from the window and must have been remembered outside it.
        FrameFixture f;
        wxTEST_DIALOG(clickInstall(f),
                      ExpectOptions(wxID_OK, {SetupOptionsDialog::NoOnlineAccount, SetupOptionsDialog::LocalAccount},
                                    "Zoë", nullptr, "s3cret"),
                      ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
    }
    SeenOptions seen;
    FrameFixture f;
    // Cancelling is enough, as the record is made when the dialog opens.
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_CANCEL, {}, "", &seen));
    // In the order of the options: index 1 is NoOnlineAccount and index 2 is LocalAccount, the two
    // ticked in the first run.
    EXPECT_EQ(seen.ticked, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(seen.name, "Zoë");
    // The password is never kept.
    EXPECT_EQ(seen.password, "");
    EXPECT_EQ(readFile(data.dir().path() + "/settings.ini").find("s3cret"), std::string::npos);
}

TEST_F(SetupRun, TheDialogIsFilledFromThisComputer)
{
    inspectionSays(windows11);
    // The two variables disagree on purpose: the formats have to follow LC_TIME, not LANG.
    LocaleEnvironment french({{"LANG", "en_US.UTF-8"}, {"LC_TIME", "fr_FR.UTF-8"}});
    SeenOptions seen;
    FrameFixture f;
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_CANCEL, {}, "", &seen));
    EXPECT_EQ(seen.regionalLabel, "Use these regional settings: French (France), German keyboard, Europe/Berlin");
    // The choice keeps the computer's full locale name, codeset included, while the label shows it
    // in words.
    EXPECT_EQ(seen.chosen.locale, "fr_FR.UTF-8");
    EXPECT_EQ(seen.chosen.keyboard, "de");
    EXPECT_EQ(seen.chosen.timeZone, "Europe/Berlin");
}

namespace {

// Handed straight to the dialog, so the tests below need neither a fake root nor a zone table.
const std::vector<std::string> someZones = {"America/New_York", "Europe/Berlin", "UTC"};

// A choice with the regional box ticked, as it would be filled from a computer with these
// settings. An empty string stands for a setting that is not known.
SetupChoice fromThisComputer(const std::string& locale, const std::string& keyboard, const std::string& zone)
{
    SetupChoice initial;
    initial.regionalSettings = true;
    initial.locale = locale;
    initial.keyboard = keyboard;
    initial.timeZone = zone;
    return initial;
}

/// Selects the entry named `name` of `list` and sends the event a choice would.
void choose(wxChoice* list, const wxString& name)
{
    // A missing entry fails here with its name, before the selection is touched. The ASSERT
    // returns from this function alone, so the calling test goes on.
    int index = list->FindString(name);
    ASSERT_NE(index, wxNOT_FOUND) << name;
    // SetSelection sends no event, so the dialog would not notice the change; the event is built
    // and sent by hand.
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->GetEventHandler()->ProcessEvent(event);
}

/// Every static text of `window` joined, as it reads (the lines of a wrapped one joined too).
wxString textsOf(wxWindow* window)
{
    // Looks at direct children alone; text inside a nested panel would not be found.
    wxString all;
    for (wxWindow* child : window->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            all += text->GetLabel() + "\n";
    // Wrapping puts line breaks at places that depend on fonts and width. As spaces, they let a
    // test search for a sentence wherever it was broken.
    all.Replace("\n", " ");
    return all;
}

} // namespace

TEST(SetupOptionsDialog, RegionalSettingsInWordsAndOpenToChange)
{
    // The dialog is built on the stack without a parent and is never shown; its controls can be
    // read and changed all the same.
    SetupOptionsDialog dialog(nullptr, fromThisComputer("fr_FR.UTF-8", "de", "Europe/Berlin"), someZones);
    wxCheckBox* regional = dialog.checkBox(SetupOptionsDialog::RegionalSettings);
    EXPECT_EQ(regional->GetLabel(), "Use these regional settings: French (France), German keyboard, Europe/Berlin");
    EXPECT_EQ(dialog.formatsChoice()->GetStringSelection(), "French (France)");
    EXPECT_EQ(dialog.keyboardChoice()->GetStringSelection(), "German");
    EXPECT_EQ(dialog.timeZoneChoice()->GetStringSelection(), "Europe/Berlin");

    choose(dialog.keyboardChoice(), "English (US)");
    choose(dialog.formatsChoice(), "German (Switzerland)");
    // This entry stands for no zone at all: the label drops its last part and the choice below
    // holds an empty time zone.
    choose(dialog.timeZoneChoice(), "(as Windows chooses)");
    EXPECT_EQ(regional->GetLabel(), "Use these regional settings: German (Switzerland), English (US) keyboard");
    SetupChoice chosen = dialog.choice();
    // An entry picked from the list gives its plain name, without a codeset, unlike the computer's
    // own formats further down.
    EXPECT_EQ(chosen.locale, "de_CH");
    EXPECT_EQ(chosen.keyboard, "us");
    EXPECT_EQ(chosen.timeZone, "");
    // The computer's own formats go on under the name it gives them.
    choose(dialog.formatsChoice(), "French (France)");
    EXPECT_EQ(dialog.choice().locale, "fr_FR.UTF-8");

    // Unticked, the lists are greyed and nothing of them is chosen.
    regional->SetValue(false);
    // SetValue does not send this event, and greying the lists depends on it.
    wxCommandEvent untick(wxEVT_CHECKBOX, regional->GetId());
    untick.SetEventObject(regional);
    regional->GetEventHandler()->ProcessEvent(untick);
    EXPECT_FALSE(dialog.keyboardChoice()->IsEnabled());
    // The lists still have entries selected, yet with the box unticked none of them may reach the
    // command.
    EXPECT_EQ(SetupChoice(dialog.choice()).commandWords(), "");
}

TEST(SetupOptionsDialog, LongRegionalSettingsLoseTheirMiddleNotTheScreen)
{
    const std::vector<std::string> zones = {"America/Argentina/ComodRivadavia", "UTC"};
    SetupOptionsDialog dialog(nullptr, fromThisComputer("", "", ""), zones);
    // Measured while the label is short, so that the check below shows that longer words do not
    // widen the dialog.
    const int width = dialog.GetSize().x;
    choose(dialog.formatsChoice(), "Catalan (Spain, Valencian)");
    choose(dialog.keyboardChoice(), "English (US, international with dead keys)");
    choose(dialog.timeZoneChoice(), "America/Argentina/ComodRivadavia");
    const wxString full = "Use these regional settings: Catalan (Spain, Valencian), English (US, international "
                          "with dead keys) keyboard, America/Argentina/ComodRivadavia";
    wxCheckBox* regional = dialog.checkBox(SetupOptionsDialog::RegionalSettings);
    // The label gives way instead: its beginning stays, an ellipsis marks the cut, and the tooltip
    // carries the full text.
    EXPECT_LE(dialog.GetSize().x, width);
    EXPECT_TRUE(regional->GetLabel().StartsWith("Use these regional settings: Catalan")) << regional->GetLabel();
    EXPECT_NE(regional->GetLabel().Find(wxString::FromUTF8("…")), wxNOT_FOUND) << regional->GetLabel();
    // Stops the test if there is no tooltip, since the next line follows the pointer.
    ASSERT_TRUE(regional->GetToolTip());
    EXPECT_EQ(regional->GetToolTip()->GetTip(), full);
    // Short again, whole again.
    choose(dialog.keyboardChoice(), "German");
    choose(dialog.timeZoneChoice(), "UTC");
    EXPECT_EQ(regional->GetLabel(), "Use these regional settings: Catalan (Spain, Valencian), German keyboard, UTC");
    // The tooltip must go once the label fits again, or it would still show the earlier, longer
    // settings.
    EXPECT_FALSE(regional->GetToolTip());
}

TEST(SetupOptionsDialog, WhatWindowsHasNoNameForIsSaidNotPassedOn)
{
    struct Case {
        std::string locale, keyboard, zone;
        const char* label;
        const char* note; ///< "" for none
    } cases[] = {
        {"en_DK.UTF-8", "de", "Europe/Berlin", "Use these regional settings: German keyboard, Europe/Berlin",
         "Windows has no locale for this computer's formats (en_DK.UTF-8)."},
        {"fr_FR.UTF-8", "de:neo", "", "Use these regional settings: French (France)",
         "Quillon knows no Windows keyboard like this computer's (de:neo)."},
        {"", "", "", "Set the regional settings (Windows chooses them all)", ""},
    };
    // A setting without a Windows counterpart drops out of the label, and a note names it. With
    // de:neo, for example, the label keeps just "French (France)", because the row's time zone is
    // empty as well.
    for (const auto& c : cases) {
        SetupOptionsDialog dialog(nullptr, fromThisComputer(c.locale, c.keyboard, c.zone), someZones);
        EXPECT_EQ(dialog.checkBox(SetupOptionsDialog::RegionalSettings)->GetLabel(), c.label);
        // True for a note that is not empty.
        if (*c.note) {
            EXPECT_NE(textsOf(&dialog).Find(c.note), wxNOT_FOUND) << textsOf(&dialog);
        } else {
            EXPECT_EQ(textsOf(&dialog).Find("Windows has no"), wxNOT_FOUND) << textsOf(&dialog);
        }
        SetupChoice chosen = dialog.choice();
        // The unusable names must not reach the installer either, even though they were in the
        // initial choice.
        EXPECT_EQ(chosen.commandWords().find("en_DK"), std::string::npos);
        EXPECT_EQ(chosen.commandWords().find("neo"), std::string::npos);
    }
}

TEST(SetupOptionsDialog, TheAccountAndItsPassword)
{
    SetupChoice initial;
    // Only the name is filled in; the account's box stays unticked, so the fields must start out
    // disabled despite the text.
    initial.accountName = "anna";
    SetupOptionsDialog dialog(nullptr, initial, someZones);
    // The fields follow their check box; the password is hidden.
    EXPECT_FALSE(dialog.accountField()->IsEnabled());
    EXPECT_FALSE(dialog.passwordField()->IsEnabled());
    EXPECT_TRUE(dialog.passwordField()->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog.passwordAgainField()->HasFlag(wxTE_PASSWORD));
    EXPECT_NE(textsOf(&dialog).Find("stored on the stick"), wxNOT_FOUND);
    EXPECT_NE(textsOf(&dialog).Find("a local account is the documented way"), wxNOT_FOUND) << textsOf(&dialog);
    wxCheckBox* box = dialog.checkBox(SetupOptionsDialog::LocalAccount);
    // Ticking by SetValue sends no event, so the click's event follows by hand; the fields are
    // enabled in answer to it.
    box->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, box->GetId());
    tick.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(dialog.passwordAgainField()->IsEnabled());

    // OK with a field wrong says so and keeps the dialog.
    struct Case {
        // The rows cover a missing name, passwords that differ in their last letter, and a repeat
        // typed without a first password, which counts as a difference too.
        const char *name, *password, *again;
        const char* says;
    } refused[] = {
        {"", "", "", "Enter a name for the local account."},
        {"anna", "s3cret", "s3cre", "The two passwords differ."},
        {"anna", "", "s3cret", "The two passwords differ."},
    };
    // The real OK button is needed here, because the fields are checked when it is clicked.
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    ASSERT_TRUE(ok);
    for (const auto& c : refused) {
        dialog.accountField()->SetValue(c.name);
        dialog.passwordField()->SetValue(wxString::FromUTF8(c.password));
        dialog.passwordAgainField()->SetValue(wxString::FromUTF8(c.again));
        SeenMessage seen;
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        // The error message opens while the click is still being handled, so the click itself is
        // wrapped and the message is answered inside it.
        wxTEST_DIALOG(ok->GetEventHandler()->ProcessEvent(click), ExpectMessage(wxID_OK, &seen));
        EXPECT_NE(seen.message.Find(c.says), wxNOT_FOUND) << seen.message;
        // The style is a set of flags, so it is masked to look at the error icon alone.
        EXPECT_EQ(seen.style & wxICON_ERROR, wxICON_ERROR);
    }
    // The name is still "anna" from the last row; with the passwords now equal, the choice takes
    // the password over.
    dialog.passwordField()->SetValue("s3cret");
    dialog.passwordAgainField()->SetValue("s3cret");
    EXPECT_EQ(dialog.choice().password, "s3cret");
    // Without the account, no password goes anywhere.
    box->SetValue(false);
    EXPECT_EQ(dialog.choice().password, "");
}

TEST(PrivatePasswordFile, OnlyThisUserCanReadItAndItGoesWithTheObject)
{
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied now, because the pointer from getenv may no longer be valid after setenv.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string path, folder;
    {
        // The file lives until the end of this block; its contents and modes are checked inside,
        // its removal after.
        PrivatePasswordFile file("s3cret wörd");
        path = file.path();
        folder = path.substr(0, path.rfind('/'));
        EXPECT_EQ(folder.compare(0, runtime.path().size() + 9, runtime.path() + "/quillon-"), 0) << path;
        // The password is followed by a newline in the file.
        EXPECT_EQ(readFile(path), "s3cret wörd\n");
        struct stat status {};
        // lstat does not follow links, so the checks below apply to the file itself. The mask
        // 07777 takes in the set-user, set-group and sticky bits as well as the permissions.
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        ASSERT_EQ(lstat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(status.st_uid, getuid());
    }
    // Destroying the object must remove the folder along with the file.
    EXPECT_EQ(entriesOf(runtime.path()), "");

    // A runtime folder others may enter, or a link, is not used.
    struct Case {
        mode_t mode;
        // With `link` set, the variable names a symbolic link to a folder whose mode of 0700 would
        // be accepted, so the link alone must be the reason for the refusal.
        bool link;
    } untrusted[] = {{0755, false}, {0700, true}};
    for (const auto& c : untrusted) {
        TempDir other;
        std::string dir = other.makeDir("runtime");
        chmod(dir.c_str(), c.mode);
        std::string named = dir;
        if (c.link) {
            named = other.path() + "/link";
            ASSERT_EQ(symlink(dir.c_str(), named.c_str()), 0);
        }
        setenv("XDG_RUNTIME_DIR", named.c_str(), 1);
        // Refused folders lead to /tmp, the same answer as when the variable is not set at all.
        EXPECT_EQ(PrivatePasswordFile::parentFolder(), "/tmp") << named;
    }
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivatePasswordFile::parentFolder(), "/tmp");
    // Restores the variable for the tests that follow, and removes it if it was not set before.
    saved ? setenv("XDG_RUNTIME_DIR", saved->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}
