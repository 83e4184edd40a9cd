// The regional settings in words, and the lists the options dialog offers.
#include "TempDir.h"

#include "gui/RegionNames.h"

#include <gtest/gtest.h>

#include <algorithm>

// A part left empty adds neither words nor a comma, so three empty parts give an empty summary.
// Modifiers are treated by kind: @euro leaves no trace, while @latin and @valencia are spelled out
// inside the brackets.
TEST(RegionNames, InWords)
{
    struct Case {
        std::string formats, keyboard, zone;
        const char* want;
    } cases[] = {
        {"fr_FR.UTF-8", "de", "Europe/Berlin", "French (France), German keyboard, Europe/Berlin"},
        {"de_DE@euro", "", "", "German (Germany)"},
        {"sr_RS@latin", "us:intl", "", "Serbian (Latin, Serbia), English (US, international with dead keys) keyboard"},
        {"uz_UZ", "", "", "Uzbek (Uzbekistan)"},
        {"ca_ES@valencia", "", "", "Catalan (Spain, Valencian)"},
        {"", "xx", "", "xx keyboard"},   // unknown: its own name
        {"", "", "America/New_York", "America/New_York"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionnames::summary(c.formats, c.keyboard, c.zone), wxString::FromUTF8(c.want)) << c.want;
}

// The third argument, not the locale itself, sets the language of the words: sr_RS@latin asked for
// in pt_BR reads "Sérvio (latim, Sérvia)". Placement decides the first letter, as the two French
// rows show.
TEST(RegionNames, FormatsInTheWindowsLanguage)
{
    using regionnames::Placement;
    struct Case {
        const char* locale;
        Placement placement;
        const char* language;
        const char* want;
    } cases[] = {
        {"fr_FR.UTF-8", Placement::InList, "fr", "Français (France)"},
        {"fr_FR.UTF-8", Placement::InSentence, "fr", "français (France)"},
        {"de_CH", Placement::InList, "de", "Deutsch (Schweiz)"},
        {"sr_RS@latin", Placement::InList, "pt_BR", "Sérvio (latim, Sérvia)"},
        {"ja_JP", Placement::InList, "ja", "日本語 (日本)"},
        {"de_DE", Placement::InList, "en", "German (Germany)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionnames::formatsName(c.locale, c.placement, c.language), wxString::FromUTF8(c.want)) << c.want;
    // Without a catalog the window speaks English.
    EXPECT_EQ(regionnames::windowLanguage(), "en");
}

// An entry is the locale without its codeset, so ca_ES.UTF-8@valencia becomes ca_ES@valencia, and
// without @euro. An empty result means that no entry of the list stands for the locale, as for
// en_DK.
TEST(RegionNames, FormatsEntries)
{
    struct Case {
        const char* locale;
        const char* entry;
    } cases[] = {
        {"fr_FR.UTF-8", "fr_FR"},       {"de_DE@euro", "de_DE"},   {"de_DE.ISO-8859-15@euro", "de_DE"},
        {"sr_RS@latin", "sr_RS@latin"}, {"es_419", "es_419"},      {"ca_ES.UTF-8@valencia", "ca_ES@valencia"},
        {"en_DK.UTF-8", ""},            {"be_BY@latin", ""},       {"C.UTF-8", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionnames::formatsEntry(c.locale), c.entry) << c.locale;
    const auto& formats = regionnames::formats();
    // The order matters for the next check too: adjacent_find compares neighbours, so it rules out
    // duplicates just in a sorted list.
    EXPECT_TRUE(std::is_sorted(formats.begin(), formats.end()));
    EXPECT_EQ(std::adjacent_find(formats.begin(), formats.end()), formats.end());
}

TEST(RegionNames, TimeZonesOfTheSystem)
{
    TempDir dir;
    // Columns are separated by tabs and the zone is the third; the fourth may be absent. Comment
    // lines and a line without columns must yield no zone.
    dir.write("usr/share/zoneinfo/zone1970.tab", "# tzdb timezone descriptions\n"
                                                 "#codes\tcoordinates\tTZ\tcomments\n"
                                                 "FR,MC\t+4852+00220\tEurope/Paris\n"
                                                 "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                                                 "broken line\n");
    // The computer's own zone joins the list in sorted order although the table lacks it, and so
    // does UTC.
    EXPECT_EQ(regionnames::timeZones(dir.path(), "Europe/Zurich"),
              (std::vector<std::string>{"America/New_York", "Europe/Paris", "Europe/Zurich", "UTC"}));
    // A zone the table already has is not listed twice.
    EXPECT_EQ(regionnames::timeZones(dir.path(), "Europe/Paris"),
              (std::vector<std::string>{"America/New_York", "Europe/Paris", "UTC"}));
    // With neither a table nor a zone of the computer, UTC remains and no empty entry appears.
    EXPECT_EQ(regionnames::timeZones(dir.path() + "/missing", ""), (std::vector<std::string>{"UTC"}));
}
