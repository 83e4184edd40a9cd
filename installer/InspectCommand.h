#ifndef QUILLON_INSTALLER_INSPECTCOMMAND_H
#define QUILLON_INSTALLER_INSPECTCOMMAND_H

#include <cstdio>
#include <string>

/// `quillon --inspect SOURCE`: prints the medium's facts (MediumFacts) to
/// `out`, as key=value lines when `machine`; returns the exit code. Needs
/// only the right to read SOURCE.
int inspectCommand(const std::string& source, bool machine, std::FILE* out, std::FILE* err);

#endif
