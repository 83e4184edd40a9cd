#ifndef QUILLON_INSTALLER_INSPECT_H
#define QUILLON_INSTALLER_INSPECT_H

#include <cstdio>
#include <string>

/// `quillon --inspect SOURCE`: prints the medium's facts (MediaInfo) to
/// `out`, as key=value lines when `machine`; returns the exit code. Needs
/// only the right to read SOURCE.
int inspectMedium(const std::string& source, bool machine, std::FILE* out, std::FILE* err);

#endif
