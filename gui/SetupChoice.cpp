#include "gui/SetupChoice.h"

#include "app/shellQuote.h"

#include <wx/config.h>

#include <utility>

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

std::string SetupChoice::commandWords(const std::string& passwordFile) const
{
    std::string words;
    if (bypassRequirements)
        words += "--bypass-requirements ";
    if (noOnlineAccount)
        words += "--no-online-account ";
    if (localAccount)
        words += "--local-account " + shellQuote(accountName) + " ";
    if (localAccount && !passwordFile.empty())
        words += "--password-file " + shellQuote(passwordFile) + " ";
    if (regionalSettings) {
        const std::pair<const char*, const std::string*> settings[] = {
            {"--regional-settings ", &locale}, {"--keyboard ", &keyboard}, {"--time-zone ", &timeZone}};
        for (const auto& [option, value] : settings)
            if (!value->empty())
                words += option + shellQuote(*value) + " ";
    }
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
