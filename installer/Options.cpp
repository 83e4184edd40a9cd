#include "installer/Options.h"

#include "installer/InstallerError.h"

#include <cstdio>

namespace {

/// An argument as a message may show it: control characters written as C
/// escapes, so a line end or a terminal sequence in it cannot break the
/// one-line message (or the GUI's line protocol).
std::string shown(const std::string& argument)
{
    std::string out;
    for (const char byte : argument) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code != 0x7f) {
            out += byte;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            out += escape;
        }
    }
    return out;
}

} // namespace

Options Options::parse(const std::vector<std::string>& arguments)
{
    Options options;
    bool format = false;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (const std::string& argument : arguments) {
        if (onlyPositional || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.push_back(argument);
        } else if (argument == "--") {
            onlyPositional = true;
        } else if (argument == "--noColor" || argument == "--no-color") {
            options.noColor = true;
        } else if (argument == "--forGui") {
            options.forGui = true;
        } else if (argument == "--no-verify") {
            options.verify = false;
        } else if (argument == "--format") {
            format = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version" || argument == "-V") {
            options.version = true;
        } else {
            throw InstallerError(ExitCode::Usage,
                                 "unknown option '" + shown(argument) + "' (try 'quillon --help')");
        }
    }
    if (options.help || options.version)
        return options;
    if (!format)
        throw InstallerError(ExitCode::Usage, "nothing to do: give --format SOURCE TARGET (try 'quillon --help')");
    if (positional.size() != 2)
        throw InstallerError(ExitCode::Usage, "--format needs exactly SOURCE and TARGET, got " +
                                                  std::to_string(positional.size()) +
                                                  " argument(s) (try 'quillon --help')");
    options.source = positional[0];
    options.target = positional[1];
    return options;
}

std::string Options::usage()
{
    return "Usage: quillon [--noColor] [--forGui] [--no-verify] --format SOURCE TARGET\n"
           "\n"
           "Writes a Windows installation medium (Vista and later) onto a USB stick so\n"
           "that it boots on UEFI and BIOS PCs. Everything on TARGET is erased.\n"
           "\n"
           "  SOURCE       a Windows ISO image file or an optical drive (/dev/sr0)\n"
           "  TARGET       a whole disk (/dev/sdb, not /dev/sdb1) or an existing file,\n"
           "               written as a disk image at its current size\n"
           "\n"
           "Options:\n"
           "  --format     write SOURCE onto TARGET\n"
           "  --no-verify  skip reading every file back after copying\n"
           "  --noColor    no colour in the progress line\n"
           "  --forGui     progress for the Quillon window: 'N%', 'pulse' and text lines\n"
           "  --help       show this help\n"
           "  --version    show the version\n"
           "\n"
           "Must run as root. Exit codes: 0 done, 1 internal error, 2 usage error,\n"
           "3 bad source, 4 target refused, 5 target too small, 6 write error,\n"
           "7 verification failed, 8 cancelled.\n";
}

std::string Options::versionText()
{
    return "quillon 1.0.10\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
