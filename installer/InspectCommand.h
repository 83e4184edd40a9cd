#ifndef QUILLON_INSTALLER_INSPECTCOMMAND_H
#define QUILLON_INSTALLER_INSPECTCOMMAND_H

#include <cstdio>
#include <string>

/// How `--inspect` prints the facts.
enum class InspectFormat {
    Human,   ///< labelled lines for a person
    Machine, ///< key=value lines for the window (`--forGui`)
};

/// `quillon --inspect SOURCE`: prints the medium's facts (MediumFacts) to
/// `out` in `format`; returns the exit code. Needs only the right to read
/// SOURCE.
int inspectCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err);

#endif
