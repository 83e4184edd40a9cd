// Whole runs with the set-up options and --inspect: what lands on the stick
// read back with wimlib, hivex and xmllint, for boot.wim's boot index 2 (as
// Microsoft's media) and 1; the password file read as the user; media that
// refuse the options.
#include "RunSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the quillon binary as a separate process and judges it from outside: by exit code, by
// merged output and, where a stick is written, by what mtools, wimlib and hivex read back from the
// image. The writing tests share one path: makeImage creates a blank image in the test's own
// TempDir, runProgram or shell starts the installer on a fixture ISO, and takeOut copies single
// files out for checking. Refusal tests also check that the start of the image is still zero,
// which relies on the image being new. The inspect test writes no stick and compares printed lines
// instead.
const std::uint64_t mib = 1024 * 1024;

// Overloads the three-argument makeImage of RunSupport.h with a fixed file name, so one TempDir
// holds one stick. The file is sparse and reads as zeros until something writes to it, which the
// "target was written" checks depend on. A failed truncate is reported with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string makeImage(const TempDir& dir, std::uint64_t bytes = 64 * mib)
{
    std::string path = dir.path() + "/stick.img";
    EXPECT_EQ(shell("truncate -s " + std::to_string(bytes) + " " + shellQuote(path)).exitCode, 0);
    return path;
}

/// Copies `stickPath` out of the stick's file system into `dir`; "" when absent.
std::string takeOut(const TempDir& dir, const std::string& image, const std::string& stickPath)
{
    std::string dest = dir.makeDir("out");
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "syslinux.cfg" is kept whole;
    // "sources/boot.wim" gives "boot.wim".
    std::string name = stickPath.substr(stickPath.rfind('/') + 1);
    // The @@ suffix is mtools' byte offset into the image: 1048576 is 1 MiB, where the stick's
    // file system must begin for this to work. -n overwrites an earlier copy of the same name
    // without asking, as there is no one to answer.
    RunResult copy = shell("mcopy -n -i " + shellQuote(image) + "@@1048576 " + shellQuote("::/" + stickPath) + " " +
                           shellQuote(dest + "/" + name));
    // A failing mcopy gives "" whatever the cause, so tests that expect "" check the installer's
    // exit code first.
    return copy.exitCode == 0 ? dest + "/" + name : "";
}

// Steps one character past each match's start, so overlapping matches count too: "aa" is found
// twice in "aaa". `part` must not be empty.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Windows Setup copies the $$ folder below $OEM$ into the Windows folder, so this file ends up in
// Panther there. The dollar signs are why stick paths go through shellQuote: a shell would expand
// $$ to its process number.
const char* const answerFile = "sources/$OEM$/$$/Panther/unattend.xml";

} // namespace

TEST(SetupOptionsRun, EveryOptionReachesTheStick)
{
    struct Case {
        const char* iso;
        int bootIndex; ///< of its boot.wim: the image Setup runs
        // How many images the boot.wim holds. The ones other than bootIndex are checked as well,
        // to prove that they got no bypass values.
        int images;
    } cases[] = {
        {"win11.iso", 2, 2}, // as Microsoft's media
        {"win11-boot1.iso", 1, 2},
    };
    // Mixes what could go wrong on the way: $$ and quotes for a shell, markup characters for XML,
    // a space and a non-ASCII letter for the encoding. The part "wörd" has no character that XML
    // escapes, so it serves below as the search text for a leak.
    const std::string password = "Pa$$ wörd \"'<&>";
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir);
        // The line end belongs to the file, not to the password: the value expected below is
        // encoded without it, so the installer has to drop it.
        std::string passwordFile = dir.write("password", password + "\n");
        RunResult run = runProgram({quillonBinary(), "--noColor", "--bypass-requirements", "--no-online-account",
                                    "--local-account", "Zoë & O'Neil", "--password-file", passwordFile,
                                    "--regional-settings", "fr_FR.UTF-8", "--keyboard", "de", "--time-zone",
                                    "Europe/Berlin", "--skip-privacy-questions", "--no-device-encryption", "--format",
                                    fixture(c.iso), image});
        ASSERT_EQ(run.exitCode, 0) << c.iso << run.output;
        EXPECT_NE(run.output.find("Requirement bypass added to image " + std::to_string(c.bootIndex)),
                  std::string::npos)
            << run.output;

        std::string xml = takeOut(dir, image, answerFile);
        ASSERT_FALSE(xml.empty()) << "no " << answerFile;
        RunResult lint = shell("xmllint --noout " + shellQuote(xml));
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        std::string text = readFileBytes(xml);
        // The expected value is worked out with iconv and base64: the password with "Password"
        // appended, as UTF-16LE. printf '%s' adds no line end and base64 -w0 neither wraps nor
        // ends the line, so the output can be compared as it is.
        std::string encoded = shell("printf '%s' " + shellQuote(password + "Password") +
                                    " | iconv -f UTF-8 -t UTF-16LE | base64 -w0")
                                  .output;
        // Each part shows one option after its conversion: fr_FR.UTF-8 becomes fr-FR, the keyboard
        // de becomes 0407:00000407, Europe/Berlin becomes a Windows time zone name, and & and ' in
        // the account name are escaped. UILanguage stays en-US although French formats were
        // chosen.
        for (const std::string& part :
             {std::string("BypassNRO"), std::string("DisablePrivacyExperience"), std::string("<PreventDeviceEncryption>true"),
              std::string("<Name>Zoë &amp; O&apos;Neil</Name>"), std::string("<InputLocale>0407:00000407</InputLocale>"),
              std::string("<UserLocale>fr-FR</UserLocale>"), std::string("<UILanguage>en-US</UILanguage>"),
              std::string("<TimeZone>W. Europe Standard Time</TimeZone>"), std::string("<ProtectYourPC>3</ProtectYourPC>"),
              "<Value>" + encoded + "</Value>", std::string("<PlainText>false</PlainText>"),
              std::string("net.exe accounts /maxpwage:UNLIMITED")})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        // Equal counts mean that no component lacks the architecture. The space in "<component "
        // keeps longer element names from being counted.
        EXPECT_EQ(count(text, "processorArchitecture=\"amd64\""), count(text, "<component ")) << text;
        // The password in the clear: nowhere on the stick, nowhere in the output.
        EXPECT_EQ(readFileBytes(image).find("wörd"), std::string::npos);
        EXPECT_EQ(run.output.find("wörd"), std::string::npos) << run.output;

        std::string bootWim = takeOut(dir, image, "sources/boot.wim");
        ASSERT_FALSE(bootWim.empty());
        RunResult verify = shell("wimlib-imagex verify " + shellQuote(bootWim));
        EXPECT_EQ(verify.exitCode, 0) << verify.output;
        // The SYSTEM hive of each image goes into a folder of its own, because the extracted files
        // share one name. Extraction is asserted, so a failing hivexget further down cannot come
        // from a missing hive.
        for (int index = 1; index <= c.images; ++index) {
            std::string hiveDir = dir.makeDir("hive" + std::to_string(index));
            ASSERT_EQ(shell("wimlib-imagex extract " + shellQuote(bootWim) + " " + std::to_string(index) +
                            " /Windows/System32/config/SYSTEM --dest-dir=" + shellQuote(hiveDir))
                          .exitCode,
                      0);
            for (const char* value :
                 {"BypassTPMCheck", "BypassSecureBootCheck", "BypassRAMCheck", "BypassCPUCheck", "BypassStorageCheck"}) {
                RunResult get = shell("hivexget " + shellQuote(hiveDir + "/SYSTEM") + " 'Setup\\LabConfig' " + value);
                if (index == c.bootIndex) {
                    EXPECT_EQ(get.output, "1\n") << c.iso << ": " << value;
                } else {
                    // hivexget fails when the key or the value does not exist, which is what an
                    // image that Setup does not run must show.
                    EXPECT_NE(get.exitCode, 0) << c.iso << ": " << value << " in image " << index;
                }
            }
        }
    }
}

TEST(SetupOptionsRun, ThePasswordFileIsReadWithTheUsersRights)
{
    TempDir dir;
    std::string image = makeImage(dir);
    // User 65534 has to be able to enter the folder. Otherwise the refusal could come from the
    // folder and not from the password file's own mode.
    chmod(dir.path().c_str(), 0755);
    // Giving a file to another user takes root, so the test stops here when it runs without it.
    ASSERT_EQ(chown(image.c_str(), 65534, 65534), 0);
    std::string rootsOnly = dir.write("password", "root's secret\n");
    chmod(rootsOnly.c_str(), 0600);
    // The ISO is copied next to the image and made readable for everyone, which leaves the
    // password file as the one input that user 65534 cannot read.
    std::string iso = dir.path() + "/win11.iso";
    ASSERT_EQ(shell("cp " + shellQuote(fixture("win11.iso")) + " " + shellQuote(iso) + " && chmod 0644 " + shellQuote(iso))
                  .exitCode,
              0);
    // The variables are set as sudo would set them, while the process keeps the test's own rights.
    // Root could read the 0600 file, so "Permission denied" shows that it was opened with the
    // rights of the user named there.
    RunResult refused = runProgram({"env", "SUDO_UID=65534", "SUDO_GID=65534", quillonBinary(), "--noColor",
                                    "--local-account", "anna", "--password-file", rootsOnly, "--format", iso, image});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("--password-file " + rootsOnly + ": cannot open it: Permission denied"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("secret"), std::string::npos) << refused.output;
    // The first MiB covers the partition table and everything before the file system, so zeros
    // here mean that the refusal came before partitioning.
    EXPECT_EQ(readFileBytes(image, 0, 1024 * 1024), std::string(1024 * 1024, '\0')) << "the target was written";

    // Standard input, as a script would give it.
    RunResult piped = shell("printf 'from a pipe\\n' | " + shellQuote(quillonBinary()) +
                            " --noColor --local-account anna --password-file - --format " +
                            shellQuote(fixture("win11.iso")) + " " + shellQuote(image) + " 2>&1");
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    // No line end between "pipe" and "Password": the one that printf sent must have been dropped,
    // as with a password file.
    std::string encoded = shell("printf 'from a pipePassword' | iconv -t UTF-16LE | base64 -w0").output;
    EXPECT_NE(readFileBytes(takeOut(dir, image, answerFile)).find("<Value>" + encoded + "</Value>"),
              std::string::npos);
}

TEST(SetupOptionsRun, WithoutOptionsTheMediumStaysAsItWas)
{
    TempDir dir;
    std::string image = makeImage(dir);
    RunResult run = runProgram({quillonBinary(), "--noColor", "--format", fixture("win11.iso"), image});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(takeOut(dir, image, answerFile), "");
    std::string bootWim = takeOut(dir, image, "sources/boot.wim");
    // Stays empty when the manifest does not list boot.wim. No checksum equals that, so the
    // comparison fails instead of passing unnoticed.
    std::string sha;
    for (const auto& entry : readManifest(fixture("win11.iso") + ".files"))
        if (entry.path == "sources/boot.wim")
            sha = entry.sha256;
    EXPECT_EQ(shell("sha256sum " + shellQuote(bootWim) + " | cut -d' ' -f1").output, sha + "\n");
}

TEST(SetupOptionsRun, MediumWithItsOwnAnswerFileRefusesTheOptions)
{
    struct Case {
        const char* iso;
        const char* answerFile;
    } cases[] = {
        {"answer-file.iso", "autounattend.xml"},
        {"oem-answer-file.iso", "sources/$OEM$/$$/System32/Sysprep/unattend.xml"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string image = makeImage(dir);
        // One option is enough for the refusal, even one that needs no further input such as an
        // account name.
        RunResult refused = runProgram({quillonBinary(), "--noColor", "--no-online-account", "--format",
                                        fixture(c.iso), image});
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find(std::string("its own answer file (") + c.answerFile + ")"), std::string::npos)
            << refused.output;
        EXPECT_EQ(readFileBytes(image, 0, 1024 * 1024), std::string(1024 * 1024, '\0')) << "the target was written";

        // The counterpart on the same ISO and image: without options the medium is accepted, its
        // own answer file is copied along and none is added at the installer's usual place.
        RunResult plain = runProgram({quillonBinary(), "--noColor", "--format", fixture(c.iso), image});
        EXPECT_EQ(plain.exitCode, 0) << plain.output;
        EXPECT_NE(takeOut(dir, image, c.answerFile), "") << c.answerFile;
        EXPECT_EQ(takeOut(dir, image, answerFile), "");
    }
}

TEST(SetupOptionsRun, Arm64MediumIsWrittenForUefiOnly)
{
    TempDir dir;
    std::string image = makeImage(dir);
    RunResult run = runProgram({quillonBinary(), "--noColor", "--local-account", "anna", "--format",
                                fixture("arm64.iso"), image});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("for UEFI PCs only"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Warning"), std::string::npos) << run.output;
    EXPECT_NE(takeOut(dir, image, "efi/boot/bootaa64.efi"), "");
    EXPECT_EQ(takeOut(dir, image, "syslinux.cfg"), "");
    EXPECT_EQ(takeOut(dir, image, "efi/boot/bootx64.efi"), "");
    std::string text = readFileBytes(takeOut(dir, image, answerFile));
    // A missing answer file would give an empty text, and the equality below would then hold as 0
    // == 0.
    EXPECT_GT(count(text, "<component "), 0u);
    EXPECT_EQ(count(text, "processorArchitecture=\"arm64\""), count(text, "<component ")) << text;
    // No BIOS boot code: the MBR's first 440 bytes stay empty.
    EXPECT_EQ(readFileBytes(image, 0, 440), std::string(440, '\0'));
}

TEST(SetupOptionsRun, InspectNeedsNoRoot)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    struct Case {
        const char* iso;
        // Lines that the output must contain, each compared as a whole; further lines are allowed,
        // so a case names just what its medium is about.
        std::vector<std::string> lines;
    } cases[] = {
        {"normal.iso", {"windows=10", "version=10.0.19045.2006", "edition=1 Windows 10 Pro", "setupOptions=no"}},
        {"win11.iso", {"windows=11", "architecture=amd64", "edition=2 Windows 11 Pro", "bios=yes", "setupOptions=yes"}},
        {"arm64.iso", {"windows=11", "architecture=arm64", "bios=no", "uefi=yes"}},
        {"answer-file.iso", {"answerFile=autounattend.xml", "setupOptions=no"}},
        {"oem-answer-file.iso", {"answerFile=sources/$OEM$/$$/System32/Sysprep/unattend.xml", "setupOptions=no"}},
    };
    for (const auto& c : cases) {
        std::string copy = dir.path() + "/" + c.iso;
        ASSERT_EQ(shell("cp " + shellQuote(fixture(c.iso)) + " " + shellQuote(copy) + " && chmod 0644 " +
                        shellQuote(copy))
                      .exitCode,
                  0);
        // setpriv really switches to user and group 65534 and drops the extra groups, unlike the
        // SUDO_UID variables above, which merely name a user. The ISO copy and its folder were
        // opened up for that user beforehand.
        RunResult run = runProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", quillonBinary(),
                                    "--forGui", "--inspect", copy});
        EXPECT_EQ(run.exitCode, 0) << c.iso << run.output;
        std::vector<std::string> lines = run.lines();
        for (const auto& want : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << c.iso << ": " << want << "\n"
                                                                                << run.output;
    }
    RunResult human = runProgram({quillonBinary(), "--inspect", fixture("normal.iso")});
    EXPECT_EQ(human.exitCode, 0);
    EXPECT_NE(human.output.find("Windows 10 (version 10.0.19045.2006)"), std::string::npos) << human.output;
    // A medium that is not Windows ends with 3, distinct from the 2 that refused options give.
    RunResult bad = runProgram({quillonBinary(), "--inspect", fixture("not-windows.iso")});
    EXPECT_EQ(bad.exitCode, 3) << bad.output;
}
