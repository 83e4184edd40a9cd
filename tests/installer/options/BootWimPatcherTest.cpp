// The requirement bypass in a boot image: the LabConfig values read back
// with hivex from image 2 of the WIM written, which wimlib verifies.
#include "TempDir.h"

#include "installer/BootWimPatcher.h"
#include "installer/InstallerError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

std::string run(const std::string& command, int* status)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    *status = pclose(pipe.release());
    return output;
}

std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// A boot image like Windows': `images` images, each with a SYSTEM hive
/// made by make-minimal-hive and then given `hivexshScript` (may be empty).
std::string makeBootWim(const TempDir& dir, int images, const std::string& hivexshScript = "")
{
    std::string tree = dir.makeDir("tree/Windows/System32/config");
    std::string hive = tree + "/SYSTEM";
    int status = 0;
    std::string out = run(std::string(QUILLON_FIXTURES) + "/make-minimal-hive " + quote(hive), &status);
    EXPECT_EQ(status, 0) << out;
    if (!hivexshScript.empty()) {
        std::string script = dir.write("hive-script", hivexshScript + "commit\n");
        out = run("hivexsh -w " + quote(hive) + " <" + quote(script), &status);
        EXPECT_EQ(status, 0) << out;
    }
    dir.write("tree/setup.exe", "setup");
    std::string wim = dir.path() + "/boot.wim";
    out = run("wimlib-imagex capture " + quote(dir.path() + "/tree") + " " + quote(wim) + " PE --boot", &status);
    EXPECT_EQ(status, 0) << out;
    for (int i = 2; i <= images; ++i) {
        out = run("wimlib-imagex append " + quote(dir.path() + "/tree") + " " + quote(wim) + " Setup" +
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
    std::string out = run("wimlib-imagex extract " + quote(wim) + " " + std::to_string(image) +
                              " /Windows/System32/config/SYSTEM --dest-dir=" + quote(dest),
                          status);
    if (*status != 0)
        return out;
    out = run("hivexget " + quote(dest + "/SYSTEM") + " 'Setup\\LabConfig' " + value, status);
    std::remove((dest + "/SYSTEM").c_str());
    return out;
}

} // namespace

TEST(BootWimPatcher, SetupImageGetsTheThreeValues)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2);
    std::string out = dir.path() + "/patched.wim";
    int ticks = 0;
    ASSERT_NO_THROW(BootWimPatcher::patch(wim, out, dir.path(), [&] { ++ticks; }));

    int status = 0;
    std::string verify = run("wimlib-imagex verify " + quote(out), &status);
    EXPECT_EQ(status, 0) << verify;
    for (const char* value : {"BypassTPMCheck", "BypassSecureBootCheck", "BypassRAMCheck"}) {
        EXPECT_EQ(valueInImage(dir, out, 2, value, &status), "1\n") << value;
        EXPECT_EQ(status, 0) << value;
        // The Windows PE image (1) stays as it was.
        valueInImage(dir, out, 1, value, &status);
        EXPECT_NE(status, 0) << value << " in image 1";
    }
    std::string info = run("wimlib-imagex info " + quote(out), &status);
    EXPECT_NE(info.find("Boot Index:     1"), std::string::npos) << info;
    EXPECT_EQ(BootWimPatcher::labConfigOfWim(out, dir.path()),
              (std::map<std::string, std::uint32_t>{
                  {"BypassRAMCheck", 1}, {"BypassSecureBootCheck", 1}, {"BypassTPMCheck", 1}}));
    EXPECT_GT(ticks, 0);
}

TEST(BootWimPatcher, KeepsWhatTheHiveAlreadyHolds)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 2,
                                  "add Setup\ncd Setup\nsetval 1\nCmdLine\nstring:setup.exe\n"
                                  "add LabConfig\ncd LabConfig\nsetval 1\nBypassTPMCheck\ndword:0\n");
    std::string out = dir.path() + "/patched.wim";
    ASSERT_NO_THROW(BootWimPatcher::patch(wim, out, dir.path(), {}));
    int status = 0;
    EXPECT_EQ(valueInImage(dir, out, 2, "BypassTPMCheck", &status), "1\n");
    std::string dest = dir.makeDir("cmdline");
    run("wimlib-imagex extract " + quote(out) + " 2 /Windows/System32/config/SYSTEM --dest-dir=" + quote(dest),
        &status);
    EXPECT_EQ(run("hivexget " + quote(dest + "/SYSTEM") + " Setup CmdLine", &status), "setup.exe\n");
}

TEST(BootWimPatcher, RefusesABootImageWithoutSetupImage)
{
    TempDir dir;
    std::string wim = makeBootWim(dir, 1);
    // Catching by hand allows checking both the exit code and that the message names the image
    // that is missing.
    try {
        BootWimPatcher::patch(wim, dir.path() + "/patched.wim", dir.path(), {});
        ADD_FAILURE() << "patched a WIM with one image";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.code(), ExitCode::BadSource);
        EXPECT_NE(std::string(error.what()).find("image 2"), std::string::npos) << error.what();
    }
}
