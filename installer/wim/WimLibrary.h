#ifndef QUILLON_INSTALLER_WIM_WIMLIBRARY_H
#define QUILLON_INSTALLER_WIM_WIMLIBRARY_H

#include <string>

/// wimlib, started once for the whole program with case-insensitive paths
/// (Windows' own rule), and its error texts.
namespace wimLibrary {
void start();
/// What wimlib's `code` means, translated, as a phrase for "{reason}".
std::string errorText(int code);
} // namespace wimLibrary

#endif
