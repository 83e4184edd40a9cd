#ifndef QUILLON_INSTALLER_OPTIONS_H
#define QUILLON_INSTALLER_OPTIONS_H

#include "installer/setup/SetupOptions.h"

#include <string>
#include <vector>

/// The command line of `quillon`.
struct Options {
    bool noColor = false;
    bool forGui = false;
    bool verify = true;
    bool help = false;
    bool version = false;
    bool format = false;  ///< --format SOURCE TARGET: write the stick
    bool inspect = false; ///< --inspect SOURCE: print what the medium is
    bool sha256 = false;  ///< with --inspect: its SHA-256 instead
    SetupOptions setup;       ///< the password is read later, from `passwordFile`
    std::string passwordFile; ///< --password-file FILE ("-": standard input), or ""
    std::string source;
    std::vector<std::string> targets; ///< one or more, each written the same

    /// Parses the arguments after the program name; throws
    /// InstallerError(Usage) with a one-line message naming the fault.
    static Options parse(const std::vector<std::string>& arguments);
    /// `--help`: the usage lines and every option of the table with its help.
    static std::string usage();
    static std::string versionText();

    /// One option of the command line: the parser and `--help` are both made
    /// from the table of them.
    struct Option {
        enum class Group { General, Setup };
        const char* name;     ///< "--local-account"
        const char* alias;    ///< another spelling ("--no-color", "-h"), or nullptr
        const char* argument; ///< the value's name in the help ("NAME"), or nullptr for a flag
        Group group;
        /// Sets what the option says; `value` is "" for a flag.
        void (*apply)(Options& options, const std::string& value);
        const char* help; ///< one or more lines, "\n" between them
    };
    static const std::vector<Option>& table();
};

#endif
