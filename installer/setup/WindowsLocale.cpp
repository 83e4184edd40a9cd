#include "installer/setup/WindowsLocale.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <map>

namespace {

struct PosixLocale {
    std::string language;  ///< "sr"
    std::string territory; ///< "RS", or a UN M.49 region ("419")
    std::string modifier;  ///< "latin", or ""
};

bool allOf(const std::string& text, bool (*test)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isModifierChar(char c) { return isLowerLetter(c) || isDigit(c) || c == '_'; }

[[noreturn]] void malformed(const std::string& locale)
{
    fail(ExitCode::Usage, fill(tr("--regional-settings needs a locale such as fr_FR.UTF-8 (language_COUNTRY), "
                                  "not '{locale}'."),
                               {{"locale", text::printable(locale)}}));
}

[[noreturn]] void noWindowsLocale(const std::string& locale)
{
    fail(ExitCode::Usage, fill(tr("--regional-settings: Windows has no locale for {locale}; choose another one."),
                               {{"locale", text::printable(locale)}}));
}

/// language_TERRITORY[.codeset][@modifier], the codeset dropped.
PosixLocale parse(const std::string& locale)
{
    PosixLocale parsed;
    std::string rest = locale;
    if (auto at = rest.find('@'); at != std::string::npos) {
        parsed.modifier = rest.substr(at + 1);
        rest.erase(at);
        if (!allOf(parsed.modifier, isModifierChar))
            malformed(locale);
    }
    if (auto dot = rest.find('.'); dot != std::string::npos)
        rest.erase(dot);
    auto underscore = rest.find('_');
    if (underscore == std::string::npos)
        malformed(locale);
    parsed.language = rest.substr(0, underscore);
    parsed.territory = rest.substr(underscore + 1);
    bool languageOk = parsed.language.size() >= 2 && parsed.language.size() <= 3 && allOf(parsed.language, isLowerLetter);
    bool territoryOk = (parsed.territory.size() == 2 && allOf(parsed.territory, isUpperLetter)) ||
                       (parsed.territory.size() == 3 && allOf(parsed.territory, isDigit));
    if (!languageOk || !territoryOk)
        malformed(locale);
    return parsed;
}

/// glibc locales whose Windows name is not language-TERRITORY: glibc's
/// default script of a language is not always ICU's (uz_UZ is Latin in
/// glibc, Cyrillic for ICU's LCID), Windows writes the script for these,
/// and none for Chinese, where ICU does (zh-Hant-TW). An empty name:
/// Windows has none (Sindhi and Kashmiri in Arabic script for India).
const std::map<std::string, std::string>& exceptions()
{
    static const std::map<std::string, std::string> table = {
        {"az_AZ", "az-Latn-AZ"}, {"bs_BA", "bs-Latn-BA"}, {"chr_US", "chr-Cher-US"}, {"ff_SN", "ff-Latn-SN"},
        {"ha_NG", "ha-Latn-NG"}, {"iu_CA", "iu-Cans-CA"}, {"ks_IN", ""},            {"pa_PK", "pa-Arab-PK"},
        {"sd_IN", ""},           {"sr_ME", "sr-Cyrl-ME"}, {"sr_RS", "sr-Cyrl-RS"},   {"tg_TJ", "tg-Cyrl-TJ"},
        {"uz_UZ", "uz-Latn-UZ"}, {"zh_HK", "zh-HK"},      {"zh_SG", "zh-SG"},        {"zh_TW", "zh-TW"},
    };
    return table;
}

/// The part of the Windows name a glibc @modifier stands for: a script after
/// the language, or a variant after the territory; "" for one it has none for.
struct ModifierPart {
    std::string script;
    std::string variant;
};

ModifierPart modifierPart(const std::string& modifier)
{
    static const std::map<std::string, ModifierPart> parts = {
        {"latin", {"Latn", ""}}, {"cyrillic", {"Cyrl", ""}}, {"devanagari", {"Deva", ""}}, {"valencia", {"", "valencia"}},
    };
    auto it = parts.find(modifier);
    return it == parts.end() ? ModifierPart{} : it->second;
}

std::string icuId(const std::string& tag)
{
    char id[ULOC_FULLNAME_CAPACITY] = "";
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    uloc_forLanguageTag(tag.c_str(), id, sizeof id, &parsed, &status);
    return U_SUCCESS(status) && parsed == int32_t(tag.size()) ? id : "";
}

std::string withLikelyScript(const std::string& id)
{
    char full[ULOC_FULLNAME_CAPACITY] = "";
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(id.c_str(), full, sizeof full, &status);
    return U_SUCCESS(status) ? full : "";
}

struct LcidLocale {
    unsigned lcid = 0;
    std::string id;  ///< ICU's locale of that LCID ("zh_Hant_TW")
    std::string tag; ///< ... as a language tag ("zh-Hant-TW")
};

LcidLocale lcidLocaleOf(const std::string& id)
{
    LcidLocale found;
    found.lcid = uloc_getLCID(id.c_str());
    char back[ULOC_FULLNAME_CAPACITY] = "", tag[ULOC_FULLNAME_CAPACITY] = "", country[ULOC_COUNTRY_CAPACITY] = "";
    UErrorCode status = U_ZERO_ERROR;
    if (found.lcid != 0)
        uloc_getLocaleForLCID(found.lcid, back, sizeof back, &status);
    uloc_getCountry(back, country, sizeof country, &status);
    uloc_toLanguageTag(back, tag, sizeof tag, 0, &status);
    // An LCID for the language alone (en for en_DK) is no locale of a country.
    if (U_FAILURE(status) || !*country)
        return {};
    found.id = back;
    found.tag = tag;
    return found;
}

/// The LCID ICU gives the Windows name `name` when that identifier stands
/// for this very locale (a language with its country), else 0.
unsigned lcidOf(const std::string& name)
{
    std::string id = icuId(name);
    if (id.empty())
        return 0;
    LcidLocale found = lcidLocaleOf(id);
    std::string full = withLikelyScript(id);
    if (found.lcid == 0 || full.empty() || withLikelyScript(found.id) != full)
        return 0;
    return found.lcid;
}

} // namespace

namespace windowslocale {

std::string fromPosix(const std::string& posixLocale)
{
    PosixLocale locale = parse(posixLocale);
    if (locale.modifier == "euro") // names only the currency
        locale.modifier.clear();
    std::string name;
    if (locale.modifier.empty()) {
        auto exception = exceptions().find(locale.language + "_" + locale.territory);
        if (exception != exceptions().end()) {
            if (exception->second.empty() || lcidOf(exception->second) == 0)
                noWindowsLocale(posixLocale);
            return exception->second;
        }
        name = locale.language + "-" + locale.territory;
    } else {
        ModifierPart part = modifierPart(locale.modifier);
        if (part.script.empty() && part.variant.empty())
            noWindowsLocale(posixLocale);
        name = locale.language + (part.script.empty() ? "" : "-" + part.script) + "-" + locale.territory +
               (part.variant.empty() ? "" : "-" + part.variant);
    }
    // Outside the table, the name must be the very one ICU gives its LCID, so
    // a locale whose Windows name carries a script is refused, not misnamed.
    std::string id = icuId(name);
    if (id.empty() || lcidOf(name) == 0 || lcidLocaleOf(id).tag != name)
        noWindowsLocale(posixLocale);
    return name;
}

} // namespace windowslocale
