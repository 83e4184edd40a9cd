#include "installer/setup/SetupOptions.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

/// Code points of valid UTF-8, or -1.
long utf8Length(const std::string& text)
{
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 9;
        if (extra == 9 || (extra && c < 0xc2) || i + extra >= text.size() + (extra ? 0 : 1))
            return -1;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return -1;
        i += extra + 1;
        ++count;
    }
    return count;
}

bool allOf(const std::string& text, bool (*test)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

[[noreturn]] void badLocale(const std::string& locale)
{
    throw InstallerError(ExitCode::Usage, "--regional-settings needs a locale such as fr_FR.UTF-8 "
                                          "(language_COUNTRY), not '" +
                                              text::printable(locale) + "'");
}

} // namespace

std::string SetupOptions::accountNameProblem(const std::string& name)
{
    long length = utf8Length(name);
    if (name.empty())
        return "the account name is empty";
    if (length < 0)
        return "the account name is not valid UTF-8 text";
    if (length > 20)
        return "the account name has " + std::to_string(length) + " characters; Windows takes at most 20";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the account name holds a control character";
        if (std::strchr("\"/\\[]:;|=,+*?<>@", c))
            return std::string("the account name holds '") + c + "', which Windows refuses in user names";
    }
    if (name.find_first_not_of(". ") == std::string::npos)
        return "the account name is only dots and spaces";
    // Built-in accounts and groups of every Windows installation.
    static const char* const reserved[] = {"administrator", "administrators", "guest",  "guests",
                                           "defaultaccount", "wdagutilityaccount", "defaultuser0", "system",
                                           "users",          "everyone",      "none",   "localsystem",
                                           "networkservice", "localservice"};
    for (const char* word : reserved)
        if (text::lower(name) == word)
            return "'" + name + "' is the name of a built-in Windows account or group";
    return "";
}

RegionalSettings RegionalSettings::fromPosixLocale(const std::string& locale)
{
    // language[_TERRITORY][.codeset][@modifier]
    std::string rest = locale;
    std::string modifier;
    if (auto at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    if (auto dot = rest.find('.'); dot != std::string::npos)
        rest.erase(dot);
    auto underscore = rest.find('_');
    if (underscore == std::string::npos)
        badLocale(locale);
    std::string language = rest.substr(0, underscore);
    std::string territory = rest.substr(underscore + 1);
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isLowerLetter) || territory.size() != 2 ||
        !allOf(territory, isUpperLetter))
        badLocale(locale);

    // Windows names the script or variant that glibc puts in the modifier.
    std::string tag = language;
    if (modifier == "latin")
        tag += "-Latn";
    else if (modifier == "cyrillic" || (language == "sr" && modifier.empty()))
        tag += "-Cyrl";
    tag += "-" + territory;
    if (modifier == "valencia")
        tag += "-valencia";
    return RegionalSettings{tag, timeZoneOf(territory)};
}

std::string RegionalSettings::timeZoneOf(const std::string& territory)
{
    // Countries with one time zone (their mainland) only: for the others
    // Windows finds the zone itself, from the location, once on line.
    static const std::map<std::string, std::string> zones = {
        {"AD", "W. Europe Standard Time"},       {"AE", "Arabian Standard Time"},
        {"AR", "Argentina Standard Time"},       {"AT", "W. Europe Standard Time"},
        {"BA", "Central European Standard Time"}, {"BE", "Romance Standard Time"},
        {"BG", "FLE Standard Time"},             {"CH", "W. Europe Standard Time"},
        {"CN", "China Standard Time"},           {"CY", "GTB Standard Time"},
        {"CZ", "Central Europe Standard Time"},  {"DE", "W. Europe Standard Time"},
        {"DK", "Romance Standard Time"},         {"EE", "FLE Standard Time"},
        {"EG", "Egypt Standard Time"},           {"ES", "Romance Standard Time"},
        {"FI", "FLE Standard Time"},             {"FR", "Romance Standard Time"},
        {"GB", "GMT Standard Time"},             {"GR", "GTB Standard Time"},
        {"HK", "China Standard Time"},           {"HR", "Central European Standard Time"},
        {"HU", "Central Europe Standard Time"},  {"IE", "GMT Standard Time"},
        {"IL", "Israel Standard Time"},          {"IN", "India Standard Time"},
        {"IS", "Greenwich Standard Time"},       {"IT", "W. Europe Standard Time"},
        {"JP", "Tokyo Standard Time"},           {"KR", "Korea Standard Time"},
        {"LT", "FLE Standard Time"},             {"LU", "W. Europe Standard Time"},
        {"LV", "FLE Standard Time"},             {"MK", "Central European Standard Time"},
        {"MT", "W. Europe Standard Time"},       {"NL", "W. Europe Standard Time"},
        {"NO", "W. Europe Standard Time"},       {"NZ", "New Zealand Standard Time"},
        {"PL", "Central European Standard Time"}, {"PT", "GMT Standard Time"},
        {"RO", "GTB Standard Time"},             {"RS", "Central Europe Standard Time"},
        {"SA", "Arab Standard Time"},            {"SE", "W. Europe Standard Time"},
        {"SG", "Singapore Standard Time"},       {"SI", "Central Europe Standard Time"},
        {"SK", "Central Europe Standard Time"},  {"TR", "Turkey Standard Time"},
        {"TW", "Taipei Standard Time"},          {"UA", "FLE Standard Time"},
        {"ZA", "South Africa Standard Time"},
    };
    auto it = zones.find(territory);
    return it == zones.end() ? "" : it->second;
}
