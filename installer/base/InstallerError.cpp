/*
 * Builds and throws the program's errors, with the system's text for an errno value where one is
 * given.
 */
#include "installer/base/InstallerError.h"

#include <cstring>

void fail(ExitCode code, const std::string& message) { throw InstallerError(code, message); }

std::string errnoText(int error) { return std::strerror(error); }

void failWithErrno(ExitCode code, const std::string& message, int error)
{
    throw InstallerError(code, message + ": " + errnoText(error) + ".");
}
