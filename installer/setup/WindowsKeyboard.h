#ifndef QUILLON_INSTALLER_SETUP_WINDOWSKEYBOARD_H
#define QUILLON_INSTALLER_SETUP_WINDOWSKEYBOARD_H

#include <string>
#include <utility>
#include <vector>

/// Windows' keyboard identifiers for the XKB layouts people use.
namespace windowskeyboard {

/// The answer file's InputLocale ("LCID:KLID": "0407:00000407") for an XKB
/// layout with an optional variant ("de", "de:nodeadkeys", "us:intl").
/// Throws InstallerError(Usage) for one not in the table.
std::string fromXkb(const std::string& layout);

/// Every layout of the table, with its identifier, in the table's order.
const std::vector<std::pair<std::string, std::string>>& table();

} // namespace windowskeyboard

#endif
