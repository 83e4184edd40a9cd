#include "gui/SetupChoice.h"

#include "app/shellQuote.h"

#include <wx/config.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const char* const keys[] = {"SetupOptions/BypassRequirements", "SetupOptions/NoOnlineAccount",
                            "SetupOptions/LocalAccount",       "SetupOptions/RegionalSettings",
                            "SetupOptions/SkipPrivacyQuestions", "SetupOptions/NoDeviceEncryption"};
const char accountKey[] = "SetupOptions/AccountName";

template <typename Choice, typename Visit>
void eachFlag(Choice& choice, Visit visit)
{
    decltype(&choice.bypassRequirements) flags[] = {&choice.bypassRequirements,  &choice.noOnlineAccount,
                                                    &choice.localAccount,        &choice.regionalSettings,
                                                    &choice.skipPrivacyQuestions, &choice.noDeviceEncryption};
    for (std::size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i)
        visit(keys[i], *flags[i]);
}

} // namespace

std::string SetupChoice::commandWords() const
{
    std::string words;
    if (bypassRequirements)
        words += "--bypass-requirements ";
    if (noOnlineAccount)
        words += "--no-online-account ";
    if (localAccount)
        words += "--local-account " + shellQuote(accountName) + " ";
    if (regionalSettings && !locale.empty())
        words += "--regional-settings " + shellQuote(locale) + " ";
    if (skipPrivacyQuestions)
        words += "--skip-privacy-questions ";
    if (noDeviceEncryption)
        words += "--no-device-encryption ";
    return words;
}

void SetupChoice::load(wxConfigBase& config)
{
    eachFlag(*this, [&](const char* key, bool& flag) { flag = config.ReadBool(key, false); });
    accountName = config.Read(accountKey, wxString()).utf8_string();
}

void SetupChoice::save(wxConfigBase& config) const
{
    eachFlag(*this, [&](const char* key, const bool& flag) { config.Write(key, flag); });
    config.Write(accountKey, wxString::FromUTF8(accountName));
    config.Flush();
}

std::string SetupChoice::systemLocale()
{
    // The user's locale as the environment names it, whether or not this
    // system has it installed: the installer maps it to Windows' names.
    std::string name;
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::size_t underscore = name.find('_');
    bool wellFormed = (underscore == 2 || underscore == 3) && name.size() >= underscore + 3 &&
                      std::all_of(name.begin(), name.begin() + long(underscore), isLower) &&
                      isUpper(name[underscore + 1]) && isUpper(name[underscore + 2]) &&
                      (name.size() == underscore + 3 || name[underscore + 3] == '.' || name[underscore + 3] == '@');
    // One word without shell or control characters: it is shown and passed on.
    bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '-';
    });
    return wellFormed && plain ? name : std::string();
}
