// The window offers only what the installer takes: its keyboards are the
// installer's table, each of its formats has a Windows locale, and every
// locale of wxWidgets' table the installer names is offered.
#include "gui/RegionNames.h"
#include "installer/base/InstallerError.h"
#include "installer/setup/WindowsKeyboard.h"
#include "installer/setup/WindowsLocale.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/intl.h>

#include <map>
#include <set>

TEST(InstallerAgreement, TheKeyboardsAreTheInstallersTable)
{
    std::vector<std::string> installers;
    for (const auto& entry : windowskeyboard::table())
        installers.push_back(entry.first);
    EXPECT_EQ(regionnames::keyboards(), installers);
}

TEST(InstallerAgreement, EveryFormatsEntryIsOneWindowsLocale)
{
    std::map<std::string, std::string> byWindowsName;
    for (const auto& locale : regionnames::formats()) {
        try {
            std::string name = windowslocale::fromPosix(locale);
            auto [other, added] = byWindowsName.emplace(name, locale);
            EXPECT_TRUE(added) << locale << " and " << other->second << " are both " << name;
        } catch (const InstallerError& error) {
            ADD_FAILURE() << locale << ": " << error.what();
        }
    }
}

TEST(InstallerAgreement, EveryLocaleTheInstallerNamesIsOffered)
{
    wxInitializer toolkit;
    std::set<std::string> offered;
    for (const auto& locale : regionnames::formats())
        offered.insert(windowslocale::fromPosix(locale));
    int named = 0;
    for (int language = wxLANGUAGE_UNKNOWN + 1; language < wxLANGUAGE_USER_DEFINED; ++language) {
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
        std::string locale = info ? info->CanonicalName.utf8_string() : "";
        if (locale.find('_') == std::string::npos)
            continue;
        try {
            std::string name = windowslocale::fromPosix(locale);
            ++named;
            EXPECT_EQ(offered.count(name), 1u) << locale << " (" << name << ") is not offered";
        } catch (const InstallerError&) {
            // No Windows locale: rightly not offered.
        }
    }
    EXPECT_GT(named, 200);
}
