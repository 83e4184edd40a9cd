#ifndef QUILLON_GUI_REGIONNAMES_H
#define QUILLON_GUI_REGIONNAMES_H

#include <wx/string.h>

#include <string>
#include <vector>

/// The regional settings the set-up options offer, and their names in
/// words: formats (POSIX locales), keyboards (XKB layouts) and time zones
/// (IANA names), as the installer takes them.
namespace regionnames {

/// The formats the installer finds a Windows locale for, one POSIX locale
/// for each ("fr_FR", "sr_RS@latin").
const std::vector<std::string>& formats();
/// The one of them `locale` is ("fr_FR" for "fr_FR.UTF-8", "de_DE" for
/// "de_DE@euro"), or "" when it is none.
std::string formatsEntry(const std::string& locale);
/// The language the window speaks: that of the catalog it found ("fr",
/// "pt_BR"), else "en".
std::string windowLanguage();
/// Where a name is shown: as an entry of a list, or inside a sentence.
enum class Placement { InList, InSentence };
/// "French (France)" for "fr_FR.UTF-8", in the window's language ("français
/// (France)" in a French sentence, "Français (France)" in a French list).
wxString formatsName(const std::string& locale, Placement placement = Placement::InList,
                     const std::string& language = windowLanguage());

/// The XKB layouts the installer has a Windows keyboard for ("de", "us:intl").
const std::vector<std::string>& keyboards();
/// "German" for "de", translated; the layout itself when unknown.
wxString keyboardName(const std::string& layout);

/// The time zones of the system under `root` (its usr/share/zoneinfo/zone1970.tab),
/// UTC and `current`, sorted.
std::vector<std::string> timeZones(const std::string& root, const std::string& current);

/// "French (France), German keyboard, Europe/Berlin": the parts given, in words.
wxString summary(const std::string& formats, const std::string& keyboard, const std::string& timeZone);

} // namespace regionnames

#endif
