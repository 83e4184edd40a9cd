// The requirement bypass in a boot image: the LabConfig values read back
// with hivex from the image the WIM boots, and from no other; wimlib
// verifies the WIM written.
#include "CountingProgress.h"
#include "InstallerErrors.h"
#include "TempDir.h"
#include "TestCommands.h"

#include "installer/base/InstallerError.h"
#include "installer/setup/BootWimPatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string run(const std::string& command, int* status) { return runCommand(command + " 2>&1", status); }

const char* const bypassValues[] = {"BypassTPMCheck", "BypassSecureBootCheck", "BypassRAMCheck", "BypassCPUCheck",
                                    "BypassStorageCheck"};

/// A boot image like Windows': `images` images, each with a SYSTEM hive
/// made by make-minimal-hive and then given `hivexshScript` (may be empty);
/// image `bootIndex` boots (0: none).
std::string makeBootWim(const TempDir& dir, int images, int bootIndex, const std::string& hivexshScript = "")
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
    out = run("wimlib-imagex capture " + shellQuote(dir.path() + "/tree") + " " + shellQuote(wim) + " PE", &status);
    EXPECT_EQ(status, 0) << out;
    for (int i = 2; i <= images; ++i) {
        out = run("wimlib-imagex append " + shellQuote(dir.path() + "/tree") + " " + shellQuote(wim) + " Setup" +
                      std::to_string(i),
                  &status);
        EXPECT_EQ(status, 0) << out;
    }
    if (bootIndex > 0) {
        out = run("wimlib-imagex info " + shellQuote(wim) + " " + std::to_string(bootIndex) + " --boot", &status);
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

TEST(BootWimPatcher, TheImageThatBootsGetsEveryValue)
{
    struct Case {
        int images;
        int bootIndex;
    } cases[] = {
        {2, 2}, // Microsoft's media: Windows PE, then Setup, which boots
        {2, 1},
        {3, 2},
        {1, 1},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.images) + " images, boot index " + std::to_string(c.bootIndex);
        TempDir dir;
        std::string wim = makeBootWim(dir, c.images, c.bootIndex);
        std::string out = dir.path() + "/patched.wim";
        CountingProgress progress;
        int changed = 0;
        ASSERT_NO_THROW(changed = bootwimpatcher::patch(wim, out, dir.path(), progress)) << what;
        EXPECT_EQ(changed, c.bootIndex) << what;
        EXPECT_GT(progress.pulses, 0);

        int status = 0;
        std::string verify = run("wimlib-imagex verify " + shellQuote(out), &status);
        EXPECT_EQ(status, 0) << what << verify;
        std::string info = run("wimlib-imagex info " + shellQuote(out), &status);
        EXPECT_NE(info.find("Boot Index:     " + std::to_string(c.bootIndex) + "\n"), std::string::npos) << info;
        for (int image = 1; image <= c.images; ++image) {
            for (const char* value : bypassValues) {
                std::string got = valueInImage(dir, out, image, value, &status);
                if (image == c.bootIndex) {
                    EXPECT_EQ(got, "1\n") << what << ": " << value;
                } else {
                    EXPECT_NE(status, 0) << what << ": " << value << " in image " << image;
                }
            }
        }
        std::map<std::string, std::uint32_t> all;
        for (const char* value : bypassValues)
            all[value] = 1;
        EXPECT_EQ(bootwimpatcher::labConfigOfWim(out, dir.path(), c.bootIndex), all) << what;
    }
}

TEST(BootWimPatcher, KeepsWhatTheHiveAlreadyHolds)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2, 2,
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

TEST(BootWimPatcher, RefusesABootImageThatMarksNoImage)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2, 0);
    std::string message = messageOf(
        [&] { bootwimpatcher::patch(wim, dir.path() + "/patched.wim", dir.path(), Progress::quiet()); },
        ExitCode::BadSource);
    EXPECT_NE(message.find("marks none of its images"), std::string::npos) << message;
}
