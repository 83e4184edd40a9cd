// POSIX locales, IANA time zones and XKB layouts in the names Windows Setup
// takes, or refused with a message that names what was given.
#include "InstallerErrors.h"

#include "installer/setup/WindowsKeyboard.h"
#include "installer/setup/WindowsLocale.h"
#include "installer/setup/WindowsTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

namespace {

struct Case {
    std::string given;
    std::string want; ///< the Windows name, or "" when refused
    const char* why;  ///< part of the refusal's message
};

void checkTable(const std::vector<Case>& cases, const std::function<std::string(const std::string&)>& convert)
{
    for (const auto& c : cases) {
        std::string got, message;
        ExitCode code = codeOf([&] { got = convert(c.given); }, &message);
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want) << c.given << ": " << message;
            continue;
        }
        EXPECT_EQ(code, ExitCode::Usage) << "'" << c.given << "' became '" << got << "'";
        EXPECT_NE(message.find(c.why), std::string::npos) << c.given << ": " << message;
    }
}

} // namespace

TEST(WindowsNames, PosixLocales)
{
    const char* noLocale = "Windows has no locale for";
    const char* malformed = "needs a locale such as fr_FR.UTF-8";
    checkTable(
        {
            {"fr_FR.UTF-8", "fr-FR", ""},
            {"fr_FR@euro", "fr-FR", ""},
            {"de_CH.UTF-8", "de-CH", ""},
            {"en_GB.ISO-8859-1", "en-GB", ""},
            {"en_US.UTF-8", "en-US", ""},
            {"pt_BR", "pt-BR", ""},
            {"ja_JP.UTF-8", "ja-JP", ""},
            {"mn_MN.UTF-8", "mn-MN", ""},
            // glibc's default script is in the name Windows gives.
            {"az_AZ.UTF-8", "az-Latn-AZ", ""},
            {"uz_UZ.UTF-8", "uz-Latn-UZ", ""}, // ICU's LCID for uz_UZ is the Cyrillic one
            {"uz_UZ@cyrillic", "uz-Cyrl-UZ", ""},
            {"bs_BA.UTF-8", "bs-Latn-BA", ""},
            {"ha_NG", "ha-Latn-NG", ""},
            {"pa_PK", "pa-Arab-PK", ""},
            {"iu_CA", "iu-Cans-CA", ""},
            {"tg_TJ.UTF-8", "tg-Cyrl-TJ", ""},
            {"sr_RS.UTF-8", "sr-Cyrl-RS", ""},
            {"sr_RS@latin", "sr-Latn-RS", ""},
            {"sr_ME", "sr-Cyrl-ME", ""},
            {"ks_IN@devanagari", "ks-Deva-IN", ""},
            // A script modifier as wxWidgets spells these.
            {"az_AZ@latin", "az-Latn-AZ", ""},
            {"bs_BA@cyrillic", "bs-Cyrl-BA", ""},
            {"sr_ME@latin", "sr-Latn-ME", ""},
            {"ca_ES.UTF-8@valencia", "ca-ES-valencia", ""},
            {"es_419", "es-419", ""},
            // Windows writes no script for Chinese, where ICU does.
            {"zh_TW.UTF-8", "zh-TW", ""},
            {"zh_HK", "zh-HK", ""},
            {"zh_CN.GB18030", "zh-CN", ""},
            // Locales Windows has no LCID of their own for.
            {"be_BY@latin", "", noLocale},
            {"tt_RU@iqtelif", "", noLocale},
            {"en_DK.UTF-8", "", noLocale}, // English alone
            {"ks_IN", "", noLocale},       // Arabic script, India
            {"sd_IN", "", noLocale},
            {"ku_TR", "", noLocale},
            {"fr_FR@somewhere", "", noLocale},
            // Names that are no language_COUNTRY.
            {"C.UTF-8", "", malformed},
            {"C", "", malformed},
            {"POSIX", "", malformed},
            {"", "", malformed},
            {"fr", "", malformed},
            {"fr_fr", "", malformed},
            {"FR_FR", "", malformed},
            {"french_FR", "", malformed},
            {"fr_FRA", "", malformed},
            {"f_FR", "", malformed},
            {"fr_F1", "", malformed},
            {"fr-FR", "", malformed},
            {"fr_FR;reboot", "", malformed},
            {"fr_FR@x;y", "", malformed},
            {"fr_FR\n", "", "fr_FR\\n"}, // shown escaped
        },
        windowslocale::fromPosix);
}

TEST(WindowsNames, TimeZones)
{
    const char* unknown = "needs a time zone name such as Europe/Berlin";
    checkTable(
        {
            {"Europe/Berlin", "W. Europe Standard Time", ""},
            {"America/New_York", "Eastern Standard Time", ""},
            {"Europe/Paris", "Romance Standard Time", ""},
            {"Europe/Kyiv", "FLE Standard Time", ""},
            {"Europe/Kiev", "FLE Standard Time", ""}, // the old name, a link
            {"Asia/Kolkata", "India Standard Time", ""},
            {"America/Argentina/Buenos_Aires", "Argentina Standard Time", ""},
            {"UTC", "UTC", ""},
            {"Etc/UTC", "UTC", ""},
            {"Mars/Olympus_Mons", "", unknown},
            {"europe/berlin", "", unknown},
            {"Europe/Berlin/..", "", unknown},
            {"", "", unknown},
            {"Antarctica/Troll", "", "Windows has no time zone for Antarctica/Troll"},
        },
        windowstimezone::fromIana);
}

TEST(WindowsNames, KeyboardLayouts)
{
    const char* unknown = "knows no Windows keyboard for the XKB layout";
    checkTable(
        {
            {"de", "0407:00000407", ""},
            {"de:nodeadkeys", "0407:00000407", ""},
            {"us", "0409:00000409", ""},
            {"us:intl", "0409:00020409", ""},
            {"us:dvorak", "0409:00010409", ""},
            {"gb", "0809:00000809", ""},
            {"fr", "040c:0000040c", ""},
            {"ch:fr", "100c:0000100c", ""},
            {"ru", "0419:00000419", ""},
            {"xx", "", unknown},
            {"de:neo", "", unknown}, // moves the letters: not Windows' German
            {"DE", "", unknown},
            {"de:", "", unknown},
            {"", "", unknown},
        },
        windowskeyboard::fromXkb);
}

TEST(WindowsNames, KeyboardTableIsWellFormed)
{
    const std::regex id("[0-9a-f]{4}:[0-9a-f]{8}");
    std::set<std::string> seen;
    for (const auto& [layout, keyboard] : windowskeyboard::table()) {
        EXPECT_TRUE(std::regex_match(keyboard, id)) << layout << " " << keyboard;
        EXPECT_TRUE(seen.insert(layout).second) << layout << " twice";
        EXPECT_TRUE(std::regex_match(layout, std::regex("[a-z]+(:[a-z_]+)?"))) << layout;
    }
}
