#ifndef QUILLON_INSTALLER_OPTIONS_H
#define QUILLON_INSTALLER_OPTIONS_H

#include "installer/SetupOptions.h"

#include <string>
#include <vector>

/// The command line of `quillon`.
struct Options {
    bool noColor = false;
    bool forGui = false;
    bool verify = true;
    bool help = false;
    bool version = false;
    bool inspect = false; ///< --inspect SOURCE: print what the medium is
    SetupOptions setup;
    std::string source;
    std::string target;

    /// Parses the arguments after the program name; throws
    /// InstallerError(Usage) with a one-line message naming the fault.
    static Options parse(const std::vector<std::string>& arguments);
    static std::string usage();
    static std::string versionText();
};

#endif
