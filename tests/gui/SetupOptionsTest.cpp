// The Windows Setup options: offered only when `quillon --inspect` reports
// Windows 11 media, remembered, and reaching the installer byte for byte.
#include "GuiTest.h"

#include "gui/ConfirmErase.h"
#include "gui/SetupOptionsDialog.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    SetupRun() : oldPath(std::getenv("PATH"))
    {
        data.listing("listUsb", "/dev/disk/by-id/usb-It's \"a\" stick $(id)\nStick\n");
        data.listing("listDvdDrive", "");
        iso = data.dir().write("it's a \"win\" $HOME `touch ran`; é.iso", "iso");
        std::string dir = data.dir().path();
        setenv("PATH", (std::string(QUILLON_SOURCE_DIR "/tests/fakes:") + oldPath).c_str(), 1);
        setenv("FAKE_QUILLON_ARGS", (dir + "/quillon.args").c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT_ARGS", (dir + "/inspect.args").c_str(), 1);
        setenv("FAKE_QUILLON_INSPECT", (dir + "/inspect.out").c_str(), 1);
        setenv("FAKE_QUILLON_OUTPUT", (dir + "/quillon.out").c_str(), 1);
        std::ofstream(dir + "/quillon.out") << "Done.\n";
        previousConfig = wxConfigBase::Set(new wxFileConfig("quillon-test", "", dir + "/settings.ini", "",
                                                            wxCONFIG_USE_LOCAL_FILE));
    }
    ~SetupRun() override
    {
        delete wxConfigBase::Set(previousConfig);
        setenv("PATH", oldPath.c_str(), 1);
        for (const char* name : {"FAKE_QUILLON_ARGS", "FAKE_QUILLON_INSPECT_ARGS", "FAKE_QUILLON_INSPECT",
                                 "FAKE_QUILLON_OUTPUT"})
            unsetenv(name);
    }

    void inspectionSays(const std::string& facts) const
    {
        std::ofstream(data.dir().path() + "/inspect.out", std::ios::trunc) << facts;
    }
    std::string installerArgs() const { return readFile(data.dir().path() + "/quillon.args"); }
    std::string inspectArgs() const { return readFile(data.dir().path() + "/inspect.args"); }
    std::string plainArgs() const
    {
        return nulJoined({"--noColor", "--forGui", "--format", iso, "/dev/disk/by-id/usb-It's \"a\" stick $(id)"});
    }
    void clickInstall(FrameFixture& f) const
    {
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
};

const char* const windows11 = "source=x\nwindows=11\narchitecture=amd64\nanswerFile=\nsetupOptions=yes\n";

/// Answers the options dialog: ticks `ticked`, types `name`, presses `answer`;
/// records what was ticked when it opened.
class ExpectOptions : public wxExpectModalBase<SetupOptionsDialog, ExpectOptions> {
public:
    ExpectOptions(int answer, std::vector<SetupOptionsDialog::Option> ticked, std::string name = "",
                  std::vector<bool>* seen = nullptr, std::string* seenName = nullptr)
        : answer(answer), ticked(std::move(ticked)), name(std::move(name)), seen(seen), seenName(seenName)
    {
    }

protected:
    int OnInvoked(SetupOptionsDialog* dialog) const override
    {
        if (seen)
            for (int i = 0; i < 6; ++i)
                seen->push_back(dialog->checkBox(SetupOptionsDialog::Option(i))->GetValue());
        if (seenName)
            *seenName = dialog->accountField()->GetValue().utf8_string();
        for (int i = 0; i < 6; ++i)
            dialog->checkBox(SetupOptionsDialog::Option(i))->SetValue(false);
        for (auto option : ticked)
            dialog->checkBox(option)->SetValue(true);
        dialog->accountField()->SetValue(wxString::FromUTF8(name));
        return answer;
    }

private:
    int answer;
    std::vector<SetupOptionsDialog::Option> ticked;
    std::string name;
    std::vector<bool>* seen;
    std::string* seenName;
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
    for (const auto& c : cases) {
        inspectionSays(c.facts);
        FrameFixture f;
        if (c.offered) {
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
    const char* oldLocale = std::getenv("LC_ALL");
    std::string savedLocale = oldLocale ? oldLocale : "";
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    const std::string hostile = "O'Neil \"$x\" `id`;é";
    {
        FrameFixture f;
        using O = SetupOptionsDialog;
        wxTEST_DIALOG(clickInstall(f),
                      ExpectOptions(wxID_OK,
                                    {O::BypassRequirements, O::NoOnlineAccount, O::LocalAccount, O::RegionalSettings,
                                     O::SkipPrivacy, O::NoEncryption},
                                    hostile),
                      ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
    }
    if (oldLocale)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(installerArgs(),
              nulJoined({"--noColor", "--forGui", "--bypass-requirements", "--no-online-account", "--local-account",
                         hostile, "--regional-settings", "fr_FR.UTF-8", "--skip-privacy-questions", "--no-device-encryption",
                         "--format", iso, "/dev/disk/by-id/usb-It's \"a\" stick $(id)"}));

    // One option alone adds only its own words.
    FrameFixture f;
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_OK, {SetupOptionsDialog::NoEncryption}), ExpectErase(wxID_OK),
                  ExpectMessage(wxID_OK));
    EXPECT_EQ(installerArgs(), nulJoined({"--noColor", "--forGui", "--no-device-encryption", "--format", iso,
                                          "/dev/disk/by-id/usb-It's \"a\" stick $(id)"}));
}

TEST_F(SetupRun, CancelRunsNothing)
{
    inspectionSays(windows11);
    FrameFixture f;
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_CANCEL, {SetupOptionsDialog::BypassRequirements}));
    EXPECT_EQ(installerArgs(), "") << "the installer ran";
}

TEST_F(SetupRun, ChoicesAreRememberedBetweenRuns)
{
    inspectionSays(windows11);
    {
        FrameFixture f;
        wxTEST_DIALOG(clickInstall(f),
                      ExpectOptions(wxID_OK, {SetupOptionsDialog::NoOnlineAccount, SetupOptionsDialog::LocalAccount},
                                    "Zoë"),
                      ExpectErase(wxID_OK), ExpectMessage(wxID_OK));
    }
    std::vector<bool> seen;
    std::string seenName;
    FrameFixture f;
    wxTEST_DIALOG(clickInstall(f), ExpectOptions(wxID_CANCEL, {}, "", &seen, &seenName));
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(seenName, "Zoë");
}

TEST_F(SetupRun, TheUsersLocaleAsTheEnvironmentNamesIt)
{
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* want;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}, {"", "de_DE@euro", "de_DE@euro"}, {"", "pt_BR", "pt_BR"},
        {"C.UTF-8", "fr_FR.UTF-8", ""},                {"", "C", ""},                    {"", "fr", ""},
        {"", "fr_FR;reboot", ""},                      {"", "fr_FR.UTF-8 x", ""},        {nullptr, nullptr, ""},
    };
    const char* oldAll = std::getenv("LC_ALL");
    const char* oldLang = std::getenv("LANG");
    std::string savedAll = oldAll ? oldAll : "", savedLang = oldLang ? oldLang : "";
    for (const auto& c : cases) {
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(SetupChoice::systemLocale(), c.want) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
    oldAll ? setenv("LC_ALL", savedAll.c_str(), 1) : unsetenv("LC_ALL");
    oldLang ? setenv("LANG", savedLang.c_str(), 1) : unsetenv("LANG");
}
