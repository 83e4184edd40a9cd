/*
 * Supplies the regional formats, keyboard layouts and time zones to choose from, and the words to
 * show for them. Identifiers and names are kept apart: the list functions return plain
 * identifiers, and the naming functions turn one identifier into text, falling back to the
 * identifier itself when no name is found. Locales lose their codeset before they are compared
 * with the table or handed to ICU. The formats and keyboard lists are built on first use and kept,
 * while the time zones are read from the file system on each call.
 */
#include "gui/RegionNames.h"

#include <unicode/locdspnm.h>
#include <unicode/unistr.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The layout is the key, with a variant after a colon where there is one, as in "de:nodeadkeys".
// The name is the untranslated message, because the table is constant while the language is known
// only at run time.
struct Keyboard {
    const char* layout;
    const char* name; ///< marked for translation, translated when shown
};

// The layouts of the installer's table of Windows keyboards, in its order.
const Keyboard keyboardTable[] = {
    {"us", wxTRANSLATE("English (US)")},
    {"us:intl", wxTRANSLATE("English (US, international with dead keys)")},
    {"us:dvorak", wxTRANSLATE("English (Dvorak)")},
    {"gb", wxTRANSLATE("English (UK)")},
    {"gb:extd", wxTRANSLATE("English (UK, extended)")},
    {"ie", wxTRANSLATE("Irish")},
    {"de", wxTRANSLATE("German")},
    {"de:nodeadkeys", wxTRANSLATE("German (no dead keys)")},
    {"at", wxTRANSLATE("German (Austria)")},
    {"ch", wxTRANSLATE("German (Switzerland)")},
    {"ch:fr", wxTRANSLATE("French (Switzerland)")},
    {"fr", wxTRANSLATE("French")},
    {"fr:oss", wxTRANSLATE("French (alternative)")},
    {"fr:afnor", wxTRANSLATE("French (AZERTY, AFNOR)")},
    {"be", wxTRANSLATE("Belgian")},
    {"ca", wxTRANSLATE("French (Canada)")},
    {"nl", wxTRANSLATE("Dutch")},
    {"es", wxTRANSLATE("Spanish")},
    {"latam", wxTRANSLATE("Spanish (Latin American)")},
    {"pt", wxTRANSLATE("Portuguese")},
    {"br", wxTRANSLATE("Portuguese (Brazil)")},
    {"it", wxTRANSLATE("Italian")},
    {"dk", wxTRANSLATE("Danish")},
    {"no", wxTRANSLATE("Norwegian")},
    {"se", wxTRANSLATE("Swedish")},
    {"fi", wxTRANSLATE("Finnish")},
    {"is", wxTRANSLATE("Icelandic")},
    {"ee", wxTRANSLATE("Estonian")},
    {"lt", wxTRANSLATE("Lithuanian")},
    {"pl", wxTRANSLATE("Polish")},
    {"cz", wxTRANSLATE("Czech")},
    {"cz:qwerty", wxTRANSLATE("Czech (QWERTY)")},
    {"sk", wxTRANSLATE("Slovak")},
    {"hu", wxTRANSLATE("Hungarian")},
    {"si", wxTRANSLATE("Slovenian")},
    {"hr", wxTRANSLATE("Croatian")},
    {"rs", wxTRANSLATE("Serbian")},
    {"rs:latin", wxTRANSLATE("Serbian (Latin)")},
    {"ro", wxTRANSLATE("Romanian")},
    {"gr", wxTRANSLATE("Greek")},
    {"tr", wxTRANSLATE("Turkish")},
    {"tr:f", wxTRANSLATE("Turkish (F)")},
    {"ru", wxTRANSLATE("Russian")},
    {"ua", wxTRANSLATE("Ukrainian")},
    {"by", wxTRANSLATE("Belarusian")},
    {"jp", wxTRANSLATE("Japanese")},
    {"kr", wxTRANSLATE("Korean")},
};

// One POSIX locale for each Windows locale the installer names, as it maps
// glibc's and wxWidgets' locales (a test checks both lists against it).
const char* const formatsTable =
    "af_ZA am_ET ar_AE ar_BH ar_DZ ar_EG ar_IQ ar_JO ar_KW ar_LB ar_LY ar_MA ar_OM ar_QA ar_SA ar_SY ar_TN "
    "ar_YE arn_CL as_IN az_AZ az_AZ@cyrillic ba_RU be_BY bg_BG bin_NG bn_BD bn_IN bo_CN br_FR bs_BA "
    "bs_BA@cyrillic ca_ES ca_ES@valencia chr_US co_FR cs_CZ cy_GB da_DK de_AT de_CH de_DE de_LI de_LU dsb_DE "
    "dv_MV dz_BT el_GR en_029 en_AU en_BZ en_CA en_GB en_HK en_ID en_IE en_IN en_JM en_MY en_NZ en_PH en_SG "
    "en_TT en_US en_ZA en_ZW es_419 es_AR es_BO es_CL es_CO es_CR es_CU es_DO es_EC es_ES es_GT es_HN es_MX "
    "es_NI es_PA es_PE es_PR es_PY es_SV es_US es_UY es_VE et_EE eu_ES fa_IR ff_SN fi_FI fil_PH fo_FO fr_029 "
    "fr_BE fr_CA fr_CD fr_CH fr_CI fr_CM fr_FR fr_HT fr_LU fr_MA fr_MC fr_ML fr_RE fr_SN fy_NL ga_IE gd_GB "
    "gl_ES gn_PY gsw_FR gu_IN ha_NG haw_US he_IL hi_IN hr_BA hr_HR hsb_DE hu_HU hy_AM ibb_NG id_ID ig_NG "
    "ii_CN is_IS it_CH it_IT iu_CA iu_CA@latin ja_JP ka_GE kk_KZ kl_GL km_KH kn_IN ko_KP ko_KR kok_IN "
    "ks_IN@devanagari ky_KG la_001 lb_LU lo_LA lt_LT lv_LV mi_NZ mk_MK ml_IN mn_MN mni_IN moh_CA mr_IN ms_BN "
    "ms_MY mt_MT my_MM nb_NO ne_IN ne_NP nl_BE nl_NL nn_NO nso_ZA oc_FR om_ET or_IN pa_IN pa_PK pap_029 "
    "pl_PL ps_AF pt_BR pt_PT rm_CH ro_MD ro_RO ru_MD ru_RU rw_RW sa_IN sah_RU sd_IN@devanagari se_FI se_NO "
    "se_SE si_LK sk_SK sl_SI sma_NO sma_SE smj_NO smj_SE smn_FI sms_FI so_SO sq_AL sr_BA@cyrillic "
    "sr_BA@latin sr_ME sr_ME@latin sr_RS sr_RS@latin st_ZA sv_FI sv_SE sw_KE syr_SY ta_IN ta_LK te_IN tg_TJ "
    "th_TH ti_ER ti_ET tk_TM tn_BW tn_ZA tr_TR ts_ZA tt_RU tzm_DZ@latin ug_CN uk_UA ur_IN ur_PK uz_UZ "
    "uz_UZ@cyrillic ve_ZA vi_VN wo_SN xh_ZA yi_001 yo_NG zh_CN zh_HK zh_SG zh_TW zu_ZA";

/// "fr_FR" for "fr_FR.UTF-8@euro": the codeset and the currency modifier dropped.
std::string withoutCodeset(const std::string& locale)
{
    std::string name = locale, modifier;
    // The modifier comes after the codeset, so it is cut off first; erasing from the dot onwards
    // would otherwise take it along. "sr_RS.UTF-8@latin" is split into "sr_RS.UTF-8" and "@latin",
    // and ends as "sr_RS@latin".
    if (auto at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at);
        name.erase(at);
    }
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    // Modifiers other than the euro one are put back, since the table tells "sr_RS" from
    // "sr_RS@latin".
    return modifier == "@euro" ? name : name + modifier;
}

/// ICU's name for a POSIX locale: glibc's script modifiers as scripts
/// ("sr_RS@latin" is "sr_Latn_RS"), Valencian as ICU's variant.
std::string icuLocale(const std::string& locale)
{
    std::string name = withoutCodeset(locale), modifier;
    if (auto at = name.find('@'); at != std::string::npos) {
        // Kept without its "@" here, to compare with the bare words below.
        modifier = name.substr(at + 1);
        name.erase(at);
    }
    const std::pair<const char*, const char*> scripts[] = {{"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}};
    // The script goes between language and territory: "sr" + "_Latn" + "_RS". Without a territory,
    // find gives npos, and std::min limits it to the length so that the second substr returns ""
    // instead of throwing: "sr@latin" becomes "sr_Latn".
    for (const auto& [glibc, script] : scripts)
        if (modifier == glibc)
            return name.substr(0, name.find('_')) + "_" + script + name.substr(std::min(name.find('_'), name.size()));
    // "ca_ES@valencia" becomes "ca_ES_VALENCIA"; a modifier not handled above is dropped.
    return modifier == "valencia" ? name + "_VALENCIA" : name;
}

} // namespace

namespace regionnames {

// The list keeps the table's order, and the reference stays good for the rest of the program.
const std::vector<std::string>& formats()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        std::istringstream words(formatsTable);
        // Words are split at white space, so each line of the table's literal but the last must
        // end in a space; otherwise the last name of one line and the first of the next would
        // become one word.
        for (std::string word; words >> word;)
            names.push_back(word);
        return names;
    }();
    return list;
}

// Finds the table's entry for a locale as the system writes it: "de_DE.UTF-8" gives "de_DE". A
// locale without an entry, such as "C.UTF-8", gives "".
std::string formatsEntry(const std::string& locale)
{
    const auto& list = formats();
    auto it = std::find(list.begin(), list.end(), withoutCodeset(locale));
    return it == list.end() ? "" : *it;
}

// The language of the catalogue that wxWidgets finds best for the "trad" domain. Without a
// translations object or a match it is "en".
std::string windowLanguage()
{
    wxTranslations* translations = wxTranslations::Get();
    wxString language = translations ? translations->GetBestTranslation("trad", wxLANGUAGE_ENGLISH_US) : wxString();
    return language.empty() ? "en" : std::string(language.utf8_str());
}

wxString formatsName(const std::string& locale, Placement placement, const std::string& language)
{
    // ICU names locales in the window's language, capitalized as the place asks.
    UDisplayContext contexts[] = {UDISPCTX_STANDARD_NAMES, placement == Placement::InList
                                                               ? UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU
                                                               : UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE};
    // createInstance hands over ownership of the object, and its last argument must equal the
    // number of contexts.
    std::unique_ptr<icu::LocaleDisplayNames> names(
        icu::LocaleDisplayNames::createInstance(icu::Locale(language.c_str()), contexts, 2));
    icu::UnicodeString name;
    if (names)
        names->localeDisplayName(icuLocale(locale).c_str(), name);
    // Covers both a missing names object and a name ICU left empty; the locale is then shown
    // exactly as it was passed in.
    if (name.isEmpty())
        return wxString::FromUTF8(locale);
    // toUTF8String appends to this string and returns a reference to it, so it has to live until
    // the conversion is done.
    std::string utf8;
    return wxString::FromUTF8(name.toUTF8String(utf8));
}

const std::vector<std::string>& keyboards()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> layouts;
        for (const auto& keyboard : keyboardTable)
            layouts.emplace_back(keyboard.layout);
        return layouts;
    }();
    return list;
}

// The whole identifier must match, variant included: an unlisted variant of "de" is shown as its
// identifier, not as "German". The name is translated on each call, so it follows the current
// language.
wxString keyboardName(const std::string& layout)
{
    for (const auto& keyboard : keyboardTable)
        if (layout == keyboard.layout)
            return wxGetTranslation(keyboard.name);
    return wxString::FromUTF8(layout);
}

// `root` is put before the absolute path, so "" reads the running system's table. If the file
// cannot be opened, the loop does not run and only "UTC" and `current` remain.
std::vector<std::string> timeZones(const std::string& root, const std::string& current)
{
    // The table lists zones by country, and UTC belongs to none.
    std::vector<std::string> zones = {"UTC"};
    // countries <tab> coordinates <tab> zone [<tab> comment]
    std::ifstream table(root + "/usr/share/zoneinfo/zone1970.tab");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string countries, coordinates, zone;
        // The empty test must come before line[0] is looked at. The third getline stops at a tab
        // or the end of the line, so a trailing comment is ignored, and a line with fewer than
        // three fields is skipped.
        if (line.empty() || line[0] == '#' || !std::getline(fields, countries, '\t') ||
            !std::getline(fields, coordinates, '\t') || !std::getline(fields, zone, '\t'))
            continue;
        zones.push_back(zone);
    }
    // Keeps the computer's own setting available even when the table does not list it, as with an
    // older alias of a zone.
    if (!current.empty())
        zones.push_back(current);
    // std::unique removes only neighbouring duplicates, so the sort has to come first. It also
    // moves "UTC" from the front to its alphabetical place.
    std::sort(zones.begin(), zones.end());
    zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
    return zones;
}

// Joins the parts that are set, in a fixed order: "de_DE", "de" and "Europe/Berlin" give "German
// (Germany), German keyboard, Europe/Berlin" in English. Inside, `formats` is the locale passed
// in, not the function of that name.
wxString summary(const std::string& formats, const std::string& keyboard, const std::string& timeZone)
{
    wxString words;
    // The comma depends on what is already there, so leaving out any part leaves no stray
    // separator.
    auto add = [&](const wxString& part) { words += (words.empty() ? "" : ", ") + part; };
    if (!formats.empty())
        add(formatsName(formats, Placement::InSentence));
    if (!keyboard.empty())
        // TRANSLATORS: %s is a keyboard layout's name, such as "German".
        add(wxString::Format(_("%s keyboard"), keyboardName(keyboard)));
    if (!timeZone.empty())
        add(wxString::FromUTF8(timeZone));
    return words;
}

} // namespace regionnames
