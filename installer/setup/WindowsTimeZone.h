#ifndef QUILLON_INSTALLER_SETUP_WINDOWSTIMEZONE_H
#define QUILLON_INSTALLER_SETUP_WINDOWSTIMEZONE_H

#include <string>

/// Windows' name of an IANA time zone, from ICU's data.
namespace windowstimezone {

/// "W. Europe Standard Time" for "Europe/Berlin". A zone ICU does not know,
/// or one Windows has no zone for, throws InstallerError(Usage).
std::string fromIana(const std::string& zone);

} // namespace windowstimezone

#endif
