// This computer's regional settings as the set-up options dialog starts
// from them: read from a fake root folder (etc/default/locale,
// etc/default/keyboard, etc/localtime, etc/timezone), a stand-in for
// localectl and the locale environment.
#include "LocaleEnvironment.h"
#include "TempDir.h"

#include "gui/ComputerSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

/// A root folder with `files` (path, content) and etc/localtime linking to `localtime` ("" for none).
ComputerSettings::Sources fakeRoot(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
                                   const std::string& localtime = "", const std::string& localectl = "false")
{
    // The default localectl command, "false", prints nothing and fails, which leaves the keyboard
    // file as the only source.
    ComputerSettings::Sources sources;
    sources.root = dir.makeDir("root");
    dir.makeDir("root/etc");
    for (const auto& [path, content] : files)
        dir.write("root/" + path, content);
    if (!localtime.empty()) {
        // The target need not exist, since a symbolic link can be made to any text. EXPECT is used
        // because ASSERT returns without a value, which a function returning Sources does not
        // allow.
        EXPECT_EQ(symlink(localtime.c_str(), (sources.root + "/etc/localtime").c_str()), 0);
    }
    sources.localectl = localectl;
    return sources;
}

} // namespace

TEST(ComputerSettings, FormatsFromTheLocaleEnvironment)
{
    // The first variable that is set decides, even when it names no country: C.UTF-8 in LC_ALL
    // gives an empty result although LANG says fr_FR. A name with foreign characters is refused
    // whole, not cut down to its valid beginning, so "fr_FR;reboot" gives nothing rather than
    // fr_FR.
    struct Case {
        const char *lcAll, *lcTime, *lang;
        const char* want;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8"}, // LC_ALL wins
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},       // then the formats' own
        {nullptr, nullptr, "de_DE@euro", "de_DE@euro"},
        {nullptr, nullptr, "pt_BR", "pt_BR"},
        {nullptr, nullptr, "sr_RS@latin", "sr_RS@latin"},
        {"C.UTF-8", nullptr, "fr_FR.UTF-8", ""}, // LC_ALL says: no country
        {nullptr, nullptr, "C", ""},
        {nullptr, nullptr, "fr", ""},
        {nullptr, nullptr, "fr_FR;reboot", ""},
        {nullptr, nullptr, "fr_FR.UTF-8 x", ""},
        {nullptr, nullptr, "fr_FR.$(id)", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Made anew in each round and destroyed at its end, so one case's variables do not reach
        // into the next.
        LocaleEnvironment environment({{"LC_ALL", c.lcAll}, {"LC_TIME", c.lcTime}, {"LANG", c.lang}});
        EXPECT_EQ(ComputerSettings::formatsFromEnvironment(), c.want)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcTime ? c.lcTime : "-") << " " << (c.lang ? c.lang : "-");
    }
    // LC_MONETARY is one of the formats' variables too, and so outranks LANG.
    LocaleEnvironment money({{"LC_MONETARY", "de_CH.UTF-8"}, {"LANG", "en_US.UTF-8"}});
    EXPECT_EQ(ComputerSettings::formatsFromEnvironment(), "de_CH.UTF-8");
}

TEST(ComputerSettings, FormatsFromTheSystemWhenTheEnvironmentHasNone)
{
    // The file follows the same ranking as the environment: in the second case LC_TIME beats LANG.
    // Comment lines are skipped, and single or double quotes around a value are removed.
    struct Case {
        std::string file;
        const char* want;
    } cases[] = {
        {"LANG=de_DE.UTF-8\n", "de_DE.UTF-8"},
        {"# made by the installer\nLANG=\"en_US.UTF-8\"\nLC_TIME='en_GB.UTF-8'\n", "en_GB.UTF-8"},
        {"LANG=C.UTF-8\n", ""},
        {"", ""},
    };
    // The environment is asked first, so it must be without locale settings here; otherwise the
    // file's content would not show in the result.
    LocaleEnvironment none({});
    for (const auto& c : cases) {
        TempDir dir;
        auto sources = fakeRoot(dir, {{"etc/default/locale", c.file}});
        EXPECT_EQ(ComputerSettings::read(sources).formats, c.want) << c.file;
    }
    // The environment, when it says something, is what the desktop uses.
    TempDir dir;
    LocaleEnvironment lang({{"LANG", "it_IT.UTF-8"}});
    EXPECT_EQ(ComputerSettings::read(fakeRoot(dir, {{"etc/default/locale", "LANG=de_DE.UTF-8\n"}})).formats,
              "it_IT.UTF-8");
}

TEST(ComputerSettings, KeyboardFromLocalectlElseTheKeyboardFile)
{
    // The result is layout:variant, or the layout alone when the variant is empty. Lists are cut
    // to their first entries: "us,de" with "intl," gives us:intl. In the VC Keymap case the
    // command succeeds but names no X11 layout, so the file decides and gives ch:fr. The single
    // quotes keep the shell from expanding $(id), so the reader meets it as plain text and must
    // refuse it.
    struct Case {
        std::string localectl; ///< a command printing as `localectl status` does
        std::string file;      ///< etc/default/keyboard, "" for none
        const char* want;
    } cases[] = {
        {"printf '   System Locale: LANG=en_US.UTF-8\\n       X11 Layout: de\\n      X11 Variant: nodeadkeys\\n'",
         "XKBLAYOUT=\"fr\"\n", "de:nodeadkeys"},
        {"printf 'X11 Layout: us,de\\nX11 Variant: intl,\\n'", "", "us:intl"}, // the first of several
        {"printf 'X11 Layout: gb\\n'", "", "gb"},
        {"false", "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\nXKBVARIANT=\"\"\nXKBOPTIONS=\"\"\n", "fr"},
        {"printf 'VC Keymap: n/a\\n'", "XKBLAYOUT=ch\nXKBVARIANT=fr\n", "ch:fr"},
        {"false", "XKBLAYOUT=\"de;rm -rf /\"\n", ""},
        {"printf 'X11 Layout: $(id)\\n'", "", ""},
        {"false", "", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::pair<std::string, std::string>> files;
        // No file is written for an empty string, so that case covers a missing keyboard file, not
        // an empty one.
        if (!c.file.empty())
            files.emplace_back("etc/default/keyboard", c.file);
        EXPECT_EQ(ComputerSettings::read(fakeRoot(dir, files, "", c.localectl)).keyboard, c.want) << c.localectl;
    }
}

TEST(ComputerSettings, TimeZoneFromTheLocaltimeLinkElseTheTimezoneFile)
{
    // The zone is the part of the link after zoneinfo/, without a leading posix/, so
    // posix/Asia/Tokyo becomes Asia/Tokyo. The link wins over the file, as Berlin does over Paris.
    // A link leading outside zoneinfo falls back to the file, and one that climbs out with ".."
    // gives no zone.
    struct Case {
        std::string link;     ///< where etc/localtime leads, "" for a plain file
        std::string timezone; ///< etc/timezone
        const char* want;
    } cases[] = {
        {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Paris\n", "Europe/Berlin"},
        {"../usr/share/zoneinfo/America/New_York", "", "America/New_York"},
        {"/usr/share/zoneinfo/posix/Asia/Tokyo", "", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/America/Argentina/Buenos_Aires", "", "America/Argentina/Buenos_Aires"},
        {"/usr/share/zoneinfo/Etc/UTC", "", "Etc/UTC"},
        {"", "Europe/Paris\n", "Europe/Paris"},
        {"/somewhere/else", "Europe/Rome\n", "Europe/Rome"},
        {"/usr/share/zoneinfo/../../../etc/passwd", "", ""},
        {"", "Europe/$(id)\n", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::pair<std::string, std::string>> files;
        if (!c.timezone.empty())
            files.emplace_back("etc/timezone", c.timezone);
        // Without a link, localtime is an ordinary file whose path tells nothing, so etc/timezone
        // has to answer. It is added only then, because fakeRoot writes the files first and
        // symlink fails on a name already taken.
        if (c.link.empty())
            files.emplace_back("etc/localtime", "TZif2 a copied zone file");
        EXPECT_EQ(ComputerSettings::read(fakeRoot(dir, files, c.link)).timeZone, c.want) << c.link << " " << c.timezone;
    }
}
