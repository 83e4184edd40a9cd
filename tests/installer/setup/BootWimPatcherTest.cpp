// The requirement bypass in a boot image: the LabConfig values read back
// with hivex from image 2 of the WIM written, which wimlib verifies.
#include "CountingProgress.h"
#include "TempDir.h"
#include "TestCommands.h"

#include "installer/base/InstallerError.h"
#include "installer/setup/BootWimPatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string run(const std::string& command, int* status) { return runCommand(command + " 2>&1", status); }

/// A boot image like Windows': `images` images, each with a SYSTEM hive
/// made by make-minimal-hive and then given `hivexshScript` (may be empty).
std::string makeBootWim(const TempDir& dir, int images, const std::string& hivexshScript = "")
{
    std::string tree = dir.makeDir("tree/Windows/System32/config");
    std::string hive = tree + "/SYSTEM";
    int status = 0;
    std::string out = run(std::string(QUILLON_FIXTURES) + "/make-minimal-hive " + shellQuote(hive), &status);
    EXPECT_EQ(status, 0) << out;
    if (!hivexshScript.empty()) {
        std::string script = dir.write("hive-script", hivexshScript + "commit\n");
        out = run("hivexsh -w " + shellQuote(hive) + " <" + shellQuote(script), &status);
        EXPECT_EQ(status, 0) << out;
    }
    dir.write("tree/setup.exe", "setup");
    std::string wim = dir.path() + "/boot.wim";
    out = run("wimlib-imagex capture " + shellQuote(dir.path() + "/tree") + " " + shellQuote(wim) + " PE --boot", &status);
    EXPECT_EQ(status, 0) << out;
    for (int i = 2; i <= images; ++i) {
        out = run("wimlib-imagex append " + shellQuote(dir.path() + "/tree") + " " + shellQuote(wim) + " Setup" +
                      std::to_string(i),
                  &status);
        EXPECT_EQ(status, 0) << out;
    }
    return wim;
}

/// hivexget's answer for a value of image `image`'s hive, and its status.
std::string valueInImage(const TempDir& dir, const std::string& wim, int image, const std::string& value,
                         int* status)
{
    std::string dest = dir.makeDir("extract" + std::to_string(image));
    std::string out = run("wimlib-imagex extract " + shellQuote(wim) + " " + std::to_string(image) +
                              " /Windows/System32/config/SYSTEM --dest-dir=" + shellQuote(dest),
                          status);
    if (*status != 0)
        return out;
    out = run("hivexget " + shellQuote(dest + "/SYSTEM") + " 'Setup\\LabConfig' " + value, status);
    std::remove((dest + "/SYSTEM").c_str());
    return out;
}

} // namespace

TEST(BootWimPatcher, SetupImageGetsTheThreeValues)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2);
    std::string out = dir.path() + "/patched.wim";
    CountingProgress progress;
    ASSERT_NO_THROW(bootwimpatcher::patch(wim, out, dir.path(), progress));

    int status = 0;
    std::string verify = run("wimlib-imagex verify " + shellQuote(out), &status);
    EXPECT_EQ(status, 0) << verify;
    for (const char* value : {"BypassTPMCheck", "BypassSecureBootCheck", "BypassRAMCheck"}) {
        EXPECT_EQ(valueInImage(dir, out, 2, value, &status), "1\n") << value;
        EXPECT_EQ(status, 0) << value;
        // The Windows PE image (1) stays as it was.
        valueInImage(dir, out, 1, value, &status);
        EXPECT_NE(status, 0) << value << " in image 1";
    }
    std::string info = run("wimlib-imagex info " + shellQuote(out), &status);
    EXPECT_NE(info.find("Boot Index:     1"), std::string::npos) << info;
    EXPECT_EQ(bootwimpatcher::labConfigOfWim(out, dir.path()),
              (std::map<std::string, std::uint32_t>{
                  {"BypassRAMCheck", 1}, {"BypassSecureBootCheck", 1}, {"BypassTPMCheck", 1}}));
    EXPECT_GT(progress.pulses, 0);
}

TEST(BootWimPatcher, KeepsWhatTheHiveAlreadyHolds)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2,
                                  "add Setup\ncd Setup\nsetval 1\nCmdLine\nstring:setup.exe\n"
                                  "add LabConfig\ncd LabConfig\nsetval 1\nBypassTPMCheck\ndword:0\n");
    std::string out = dir.path() + "/patched.wim";
    ASSERT_NO_THROW(bootwimpatcher::patch(wim, out, dir.path(), Progress::quiet()));
    int status = 0;
    EXPECT_EQ(valueInImage(dir, out, 2, "BypassTPMCheck", &status), "1\n");
    std::string dest = dir.makeDir("cmdline");
    run("wimlib-imagex extract " + shellQuote(out) + " 2 /Windows/System32/config/SYSTEM --dest-dir=" + shellQuote(dest),
        &status);
    EXPECT_EQ(run("hivexget " + shellQuote(dest + "/SYSTEM") + " Setup CmdLine", &status), "setup.exe\n");
}

TEST(BootWimPatcher, RefusesABootImageWithoutSetupImage)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 1);
    try {
        bootwimpatcher::patch(wim, dir.path() + "/patched.wim", dir.path(), Progress::quiet());
        ADD_FAILURE() << "patched a WIM with one image";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.code(), ExitCode::BadSource);
        EXPECT_NE(std::string(error.what()).find("image 2"), std::string::npos) << error.what();
    }
}
