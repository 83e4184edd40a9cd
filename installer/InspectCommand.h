#ifndef QUILLON_INSTALLER_INSPECTCOMMAND_H
#define QUILLON_INSTALLER_INSPECTCOMMAND_H

#include <cstdio>
#include <string>

/// How `--inspect` prints the facts.
enum class InspectFormat {
    Human,   ///< labelled lines for a person
    Machine, ///< key=value lines for the window (`--forGui`)
};

/// `quillon --inspect SOURCE`: prints the medium's facts (MediumFacts) and
/// the smallest stick that holds it to `out` in `format`; returns the exit
/// code. For the window, a failure is also a fact: `failure=notWindows` (a
/// medium that can be read but is not Windows') or `failure=unreadable`,
/// and `message=` with the reason. Needs only the right to read SOURCE.
int inspectCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err);

/// `quillon --inspect --sha256 SOURCE`: reads the whole of SOURCE (any file
/// or disc), with progress, and prints its SHA-256 (`sha256=HEX` for the
/// window, "HEX  SOURCE" as sha256sum does otherwise); returns the exit
/// code (8 when stopped).
int checksumCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err);

#endif
