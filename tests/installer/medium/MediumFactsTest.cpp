// What --inspect reads from a medium: the WIM XML of the Windows 10 and 11
// fixtures, ARM64 media, answer files (under $OEM$ too), and a solid ESD
// that must be converted.
#include "TempDir.h"

#include "installer/base/InstallerError.h"
#include "installer/medium/MediumFacts.h"
#include "installer/medium/UdfSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

/// The fixture ISOs, made once for the whole suite.
class MediumFactsTest : public ::testing::Test {
protected:
    // Making an ISO runs an external command, so the five are built once and shared. Tests only
    // read them; one that needs a different medium builds it in a TempDir of its own.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        for (const char* variant : {"normal", "win11", "arm64", "answer-file", "esd"}) {
            std::string command = std::string(QUILLON_FIXTURES) + "/make-windows-iso --variant " + variant + " " +
                                  dir->path() + "/" + variant + ".iso 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    // Ends the life of the heap-allocated folder after the last test, so paths from iso() are
    // valid only while the suite runs.
    static void TearDownTestSuite() { delete dir; }

    static std::string iso(const std::string& variant) { return dir->path() + "/" + variant + ".iso"; }

    /// The machine form as a map; repeated keys ("edition") joined with "|".
    static std::map<std::string, std::string> facts(const MediumFacts& info)
    {
        std::map<std::string, std::string> result;
        std::string text = info.machineText();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            // Splits at the first '=', so a value may itself contain one.
            std::size_t eq = line.find('=');
            EXPECT_NE(eq, std::string::npos) << line;
            std::string& slot = result[line.substr(0, eq)];
            // A second "edition" line is appended to the first: "1 Windows 10 Pro" becomes "1
            // Windows 10 Pro|2 Windows 10 Home", which also pins down their order.
            slot += (slot.empty() ? "" : "|") + line.substr(eq + 1);
            start = end + 1;
        }
        return result;
    }

    static TempDir* dir;
};

TempDir* MediumFactsTest::dir = nullptr;

} // namespace

TEST_F(MediumFactsTest, FactsOfEachMedium)
{
    // `want` lists just the facts that matter for a variant; others in the output are not
    // compared.
    struct Case {
        const char* variant;
        std::map<std::string, std::string> want;
    } cases[] = {
        {"normal",
         {{"windows", "10"}, {"version", "10.0.19045.2006"}, {"architecture", "amd64"}, {"language", "en-US"},
          {"edition", "1 Windows 10 Pro|2 Windows 10 Home"}, {"installImage", "sources/install.wim"},
          {"split", "no"}, {"convert", "no"}, {"bios", "yes"}, {"uefi", "yes"}, {"answerFile", ""},
          {"setupOptions", "no"}}},
        {"win11",
         {{"windows", "11"}, {"version", "10.0.22631.2861"}, {"architecture", "amd64"},
          {"edition", "1 Windows 11 Home|2 Windows 11 Pro"}, {"bios", "yes"}, {"uefi", "yes"},
          {"answerFile", ""}, {"setupOptions", "yes"}}},
        {"arm64",
         {{"windows", "11"}, {"architecture", "arm64"}, {"bios", "no"}, {"uefi", "yes"}, {"setupOptions", "yes"}}},
        {"answer-file", {{"windows", "11"}, {"answerFile", "autounattend.xml"}, {"setupOptions", "no"}}},
        {"esd", {{"windows", "11"}, {"installImage", "sources/install.esd"}, {"split", "no"}, {"convert", "no"}}},
    };
    for (const auto& c : cases) {
        UdfSource source(iso(c.variant));
        auto got = facts(MediumFacts::inspect(source));
        // operator[] gives "" for a key that is not there, so a wanted empty answerFile matches an
        // absent line as well as an empty one.
        for (const auto& [key, value] : c.want)
            EXPECT_EQ(got[key], value) << c.variant << ": " << key;
        // The install image is one file among several on the medium, so the total must be strictly
        // larger. stoull also throws if either value is missing or not a number.
        EXPECT_GT(std::stoull(got["totalBytes"]), std::stoull(got["installImageBytes"])) << c.variant;
    }
}

TEST_F(MediumFactsTest, LargeSolidArchiveIsConvertedThenSplit)
{
    UdfSource esd(iso("esd"));
    // The second argument lowers the size limit to 1024 bytes, so a small fixture takes the path
    // meant for huge images. With the default limit, the same medium reports "no" for both facts.
    auto got = facts(MediumFacts::inspect(esd, 1024)); // as if it were over 4 GiB
    EXPECT_EQ(got["split"], "yes");
    EXPECT_EQ(got["convert"], "yes");
    EXPECT_NE(MediumFacts::inspect(esd, 1024).humanText().find("converted to a WIM and split"), std::string::npos);

    // The counterpart: a plain install.wim over the limit is split directly, without conversion.
    UdfSource wim(iso("normal"));
    got = facts(MediumFacts::inspect(wim, 1024));
    EXPECT_EQ(got["split"], "yes");
    EXPECT_EQ(got["convert"], "no");
}

TEST_F(MediumFactsTest, HumanFormNamesTheFacts)
{
    UdfSource arm(iso("arm64"));
    std::string text = MediumFacts::inspect(arm).humanText();
    // An ARM64 medium has its own loader name, bootaa64.efi, and no BIOS boot, and the text must
    // state both.
    for (const char* part : {"Windows 11 (version 10.0.22631.2861)", "Architecture:    arm64", "2. Windows 11 Pro",
                             "BIOS boot:       no", "efi/boot/bootaa64.efi", "UEFI PCs only"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST_F(MediumFactsTest, AnswerFilesUnderOemCountAsTheMediumsOwn)
{
    struct Case {
        const char* file; ///< put on a Windows 11 medium
        bool answer;      ///< Setup reads it as an answer file
    } cases[] = {
        {"sources/$OEM$/$$/Panther/unattend.xml", true},
        {"sources/$OEM$/$$/Panther/Unattend/unattend.xml", true},
        {"sources/$OEM$/$$/System32/Sysprep/unattend.xml", true},
        {"sources/$OEM$/$1/unattend.xml", true},
        {"sources/$OEM$/$1/autounattend.xml", true},
        {"sources/$oem$/$$/panther/Unattend.xml", true}, // names are matched without regard to case
        {"sources/$OEM$/$$/Setup/Scripts/SetupComplete.cmd", false},
        {"sources/$OEM$/$1/Drivers/unattend.xml", false},
    };
    // Setup reads unattend.xml only from certain folders. Directly under $1 it counts, under
    // $1/Drivers it does not, and a script elsewhere below $OEM$ is no answer file.
    for (const auto& c : cases) {
        TempDir media;
        std::string path = media.path() + "/oem.iso";
        // The single quotes matter: unquoted, the shell would expand $OEM$ and replace $$ with its
        // process number, and the file would get a different path.
        std::string command = std::string(QUILLON_FIXTURES) + "/make-windows-iso --variant answer-file --answer-file '" +
                              c.file + "' " + path + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        UdfSource source(path);
        MediumFacts info = MediumFacts::inspect(source);
        auto got = facts(info);
        // The path must come back in the medium's own spelling, as the lower-case $oem$ row shows,
        // even though matching ignores case.
        EXPECT_EQ(got["answerFile"], c.answer ? c.file : "") << c.file;
        // The two facts exclude each other: options for Setup are offered only when the medium
        // brings no answer file of its own.
        EXPECT_EQ(got["setupOptions"], c.answer ? "no" : "yes") << c.file;
        if (c.answer) {
            EXPECT_NE(info.humanText().find(std::string("Answer file:     ") + c.file), std::string::npos)
                << info.humanText();
        }
    }
}
