// Account names as Windows takes them, and POSIX locales in Windows' names.
#include "installer/base/InstallerError.h"
#include "installer/setup/SetupOptions.h"

#include <gtest/gtest.h>

TEST(SetupOptions, AccountNamesWindowsTakes)
{
    for (const char* name : {"anna", "Zoë", "日本語", "O'Neil & Co", "a.b c", "x", "twenty-characters-12", "Admin"})
        EXPECT_EQ(SetupOptions::accountNameProblem(name), "") << name;
}

TEST(SetupOptions, AccountNamesWindowsRefuses)
{
    struct Case {
        std::string name;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"twenty-one-characters", "21 characters"},
        {"ééééééééééééééééééééé", "21 characters"}, // counted in characters, not bytes
        {"...", "only dots"},
        {" . ", "only dots"},
        {"Administrator", "built-in"},
        {"GUEST", "built-in"},
        {"DefaultAccount", "built-in"},
        {"WDAGUtilityAccount", "built-in"},
        {"tab\there", "control"},
        {"line\nbreak", "control"},
        {"bad\xff", "UTF-8"},
        {"cut\xc3", "UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_NE(SetupOptions::accountNameProblem(c.name).find(c.why), std::string::npos)
            << "'" << c.name << "': " << SetupOptions::accountNameProblem(c.name);
    for (char bad : std::string("\"/\\[]:;|=,+*?<>@")) {
        std::string name = std::string("a") + bad + "b";
        EXPECT_NE(SetupOptions::accountNameProblem(name).find("refuses"), std::string::npos) << name;
    }
}

TEST(SetupOptions, LocalesInWindowsNames)
{
    struct Case {
        const char* locale;
        const char* tag;
        const char* zone;
    } cases[] = {
        {"fr_FR.UTF-8", "fr-FR", "Romance Standard Time"},
        {"fr_FR@euro", "fr-FR", "Romance Standard Time"},
        {"de_CH.UTF-8", "de-CH", "W. Europe Standard Time"},
        {"en_GB.ISO-8859-1", "en-GB", "GMT Standard Time"},
        {"en_US.UTF-8", "en-US", ""}, // several zones: Windows finds it
        {"pt_BR", "pt-BR", ""},
        {"sr_RS@latin", "sr-Latn-RS", "Central Europe Standard Time"},
        {"sr_RS.UTF-8", "sr-Cyrl-RS", "Central Europe Standard Time"},
        {"ca_ES.UTF-8@valencia", "ca-ES-valencia", "Romance Standard Time"},
        {"ja_JP.UTF-8", "ja-JP", "Tokyo Standard Time"},
    };
    for (const auto& c : cases) {
        RegionalSettings settings = RegionalSettings::fromPosixLocale(c.locale);
        EXPECT_EQ(settings.languageTag, c.tag) << c.locale;
        EXPECT_EQ(settings.timeZone, c.zone) << c.locale;
    }
}

TEST(SetupOptions, LocalesThatNameNoCountryAreRefused)
{
    for (const char* locale : {"", "C", "POSIX", "C.UTF-8", "fr", "fr_fr", "FR_FR", "french_FR", "fr_FRA", "f_FR",
                               "fr_F1", "fr_FR;reboot", "fr-FR"}) {
        try {
            RegionalSettings::fromPosixLocale(locale);
            ADD_FAILURE() << "accepted '" << locale << "'";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage) << locale;
        }
    }
}
