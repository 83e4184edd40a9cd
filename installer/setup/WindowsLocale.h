#ifndef QUILLON_INSTALLER_SETUP_WINDOWSLOCALE_H
#define QUILLON_INSTALLER_SETUP_WINDOWSLOCALE_H

#include <string>

/// Windows' name of a POSIX locale ("fr_FR.UTF-8" -> "fr-FR"), for the
/// locales an answer file takes (user, system and input locale).
namespace windowslocale {

/// The Windows locale name of `posixLocale`, language_TERRITORY[.codeset][@modifier]
/// ("sr_RS@latin" -> "sr-Latn-RS", "zh_TW.UTF-8" -> "zh-TW"). Every name is
/// checked against ICU's Windows locale identifier (LCID): a locale Windows
/// has none for ("be_BY@latin", "C.UTF-8") throws InstallerError(Usage).
std::string fromPosix(const std::string& posixLocale);

} // namespace windowslocale

#endif
