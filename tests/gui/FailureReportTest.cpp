// The failure box's text: what of the log it shows and the file that keeps all of it.
#include "GuiTest.h"

#include "gui/FailureReport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Read in binary so that the comparison with the log is byte for byte. A file that cannot be
// opened gives an empty string, which then differs from the non-empty log expected.
std::string contentOf(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FailureReport, ShowsTheEndAndSavesTheRest)
{
    TempDir temp;
    // The test does not create this folder, so the saved cases also need message() to make it.
    const wxString folder = wxString::FromUTF8(temp.path() + "/cache/quillon");
    // One character over the limit is the shortest line that gets cut. The cut form keeps
    // widestLine characters and adds the three UTF-8 bytes of an ellipsis.
    const std::string longLine(FailureReport::widestLine + 1, 'y');
    const std::string cut = std::string(FailureReport::widestLine, 'y') + "\xe2\x80\xa6\n";
    // The notice takes one of the rows: four lines in 3 rows leave two for the log, so a and b are
    // left out. With 1 or 0 rows the last line is still shown below the notice. Cutting a line for
    // its width brings the notice too, with a count of 0 when no line is left out.
    struct {
        const char* name;
        std::string log;
        int rows;
        std::string afterHeader; // "@" stands for the saved file's path
        bool saved;
    } cases[] = {
        {"no lines", "", 10, "", false},
        {"all fit", "a\nb\nc\n", 3, "a\nb\nc\n", false},
        {"one too many", "a\nb\nc\nd\n", 3, "[Earlier lines left out: 2. The whole log is in @]\nc\nd\n", true},
        {"room for one row only", "a\nb\nc\n", 1, "[Earlier lines left out: 2. The whole log is in @]\nc\n", true},
        {"no room at all still shows the last line", "a\nb\n", 0,
         "[Earlier lines left out: 1. The whole log is in @]\nb\n", true},
        {"a shown line too wide", "a\n" + longLine + "\n", 5,
         "[Earlier lines left out: 0. The whole log is in @]\na\n" + cut, true},
        {"a too wide line left out anyway", longLine + "\na\nb\n", 2,
         "[Earlier lines left out: 2. The whole log is in @]\nb\n", true},
        {"invalid text already replaced", "caf\xef\xbf\xbd\n", 3, "caf\xef\xbf\xbd\n", false},
    };
    for (const auto& c : cases) {
        FailureReport report(3, wxString::FromUTF8(c.log));
        const std::string text = report.message(c.rows, folder).utf8_string();
        std::string expected = "Installation failed !\nExit code: 3\nLog:\n" + c.afterHeader;
        const std::size_t at = expected.find('@');
        // The saved file's name is known after message() has run, so the marker is filled in here
        // and not in the table.
        if (at != std::string::npos)
            expected.replace(at, 1, report.savedLog().utf8_string());
        EXPECT_EQ(text, expected) << c.name;
        EXPECT_EQ(report.savedLog().empty(), !c.saved) << c.name;
        if (c.saved) {
            EXPECT_EQ(report.savedLog().rfind(folder + "/install-", 0), 0u) << c.name;
            EXPECT_EQ(contentOf(report.savedLog()), c.log) << c.name;
        }
    }
    // Each failure gets a file of its own, even within one second.
    FailureReport first(1, "a\nb\n"), second(1, "c\nd\n");
    first.message(1, folder);
    second.message(1, folder);
    EXPECT_NE(first.savedLog(), second.savedLog());
    EXPECT_EQ(contentOf(first.savedLog()), "a\nb\n");
    EXPECT_EQ(contentOf(second.savedLog()), "c\nd\n");
}

TEST(FailureReport, SayWhenTheLogCannotBeSaved)
{
    TempDir temp;
    // A regular file stands where a parent folder is needed, so making the folder fails with
    // ENOTDIR even for root, whom a missing write permission would not stop.
    const std::string blocker = temp.write("not-a-folder", "");
    FailureReport report(2, "a\nb\nc\n");
    const std::string text = report.message(2, wxString::FromUTF8(blocker + "/quillon")).utf8_string();
    EXPECT_EQ(text, "Installation failed !\nExit code: 2\nLog:\n[Earlier lines left out: 2. The whole log could not be saved: " +
                        blocker + "/quillon: Not a directory]\nc\n");
    EXPECT_TRUE(report.savedLog().empty());

    // An empty folder name is what cacheFolder() gives without a usable HOME, as the next test
    // shows.
    FailureReport homeless(2, "a\nb\nc\n");
    EXPECT_NE(homeless.message(2, wxString()).utf8_string().find("could not be saved: no cache folder"), std::string::npos);
}

TEST(FailureReport, CacheFolderFollowsXdgThenHome)
{
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returned.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct {
        const char* name;
        const char* xdg; // null: unset
        const char* home;
        const char* folder;
    } cases[] = {
        {"XDG_CACHE_HOME", "/x/cache", "/home/u", "/x/cache/quillon"},
        {"unset", nullptr, "/home/u", "/home/u/.cache/quillon"},
        {"relative XDG_CACHE_HOME is ignored", "rel/cache", "/home/u", "/home/u/.cache/quillon"},
        {"no usable HOME", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CACHE_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(FailureReport::cacheFolder(), c.folder) << c.name;
    }
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", oldHome.c_str(), 1);
}
