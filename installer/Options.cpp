/*
 * Turns the command line into settings in two steps. A single pass sorts the arguments into
 * switches, values and positional ones, and checks values as they are met. Only then is the
 * combination judged, so options and file names may come in any order. Problems found here are
 * thrown as InstallerError with the usage code, and nothing on disk is looked at: whether SOURCE
 * and TARGET exist is not decided here.
 */
#include "installer/Options.h"

#include "installer/InstallerError.h"
#include "installer/Printable.h"

Options Options::parse(const std::vector<std::string>& arguments)
{
    Options options;
    bool format = false;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option's value: the next argument, or after '=' in the same one.
        auto value = [&](const char* name) -> std::string {
            // For "--local-account=Ann" the prefix is 16 characters long and "Ann" is returned.
            // "--local-account=" returns an empty string, which is left to the option's own check.
            std::string prefix = std::string(name) + "=";
            if (argument.compare(0, prefix.size(), prefix) == 0)
                return argument.substr(prefix.size());
            if (i + 1 >= arguments.size())
                throw InstallerError(ExitCode::Usage, std::string(name) + " needs a value (try 'quillon --help')");
            // Moves the loop on, so the value isn't parsed again as an argument; call this once
            // per option. The next argument is taken whatever it looks like: "--local-account
            // --format" makes "--format" the name and leaves the mode unset.
            return arguments[++i];
        };
        // Matches the bare name or the name with '=', not a mere prefix: "--local-accounts" ends
        // up as an unknown option.
        auto named = [&](const char* name) {
            return argument == name || argument.rfind(std::string(name) + "=", 0) == 0;
        };
        // A lone "-" and an empty argument count as positional, so they add to the numbers checked
        // below.
        if (onlyPositional || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.push_back(argument);
        } else if (argument == "--") {
            // The marker itself is dropped. It lets a file name begin with a dash, as in "--format
            // -- -image.iso /dev/sdb".
            onlyPositional = true;
        } else if (argument == "--noColor" || argument == "--no-color") {
            options.noColor = true;
        } else if (argument == "--forGui") {
            options.forGui = true;
        } else if (argument == "--no-verify") {
            options.verify = false;
        } else if (argument == "--format") {
            format = true;
        } else if (argument == "--inspect") {
            options.inspect = true;
        } else if (argument == "--bypass-requirements") {
            options.setup.bypassRequirements = true;
        } else if (argument == "--no-online-account") {
            options.setup.noOnlineAccount = true;
        } else if (argument == "--skip-privacy-questions") {
            options.setup.skipPrivacyQuestions = true;
        } else if (argument == "--no-device-encryption") {
            options.setup.noDeviceEncryption = true;
        } else if (named("--local-account")) {
            options.setup.localAccount = value("--local-account");
            // Checked while parsing, so an unusable name stops the run as a usage error before any
            // work on the medium starts.
            std::string problem = SetupOptions::accountNameProblem(options.setup.localAccount);
            if (!problem.empty())
                throw InstallerError(ExitCode::Usage, "--local-account: " + problem);
        } else if (named("--regional-settings")) {
            options.setup.regionalSettings = value("--regional-settings");
            // Called only for its check: the result is dropped and the options keep the locale
            // name as typed.
            RegionalSettings::fromPosixLocale(options.setup.regionalSettings); // refuses a bad name

        } else if (argument == "--help" || argument == "-h") {
            // Parsing goes on after this, so "--help --bogus" still fails on the unknown option.
            options.help = true;
        } else if (argument == "--version" || argument == "-V") {
            options.version = true;
        } else {
            throw InstallerError(ExitCode::Usage,
                                 "unknown option '" + printable(argument) + "' (try 'quillon --help')");
        }
    }
    // Comes before the mode and count checks, so that "--help" works alone. Source and target are
    // left unset even if they were given.
    if (options.help || options.version)
        return options;
    // Inspection writes nothing, so options that shape the written stick are refused instead of
    // ignored. --no-verify and --noColor are let through without effect on these checks.
    if (options.inspect) {
        if (format)
            throw InstallerError(ExitCode::Usage, "give either --inspect or --format (try 'quillon --help')");
        if (options.setup.any())
            throw InstallerError(ExitCode::Usage, "the set-up options go with --format (try 'quillon --help')");
        if (positional.size() != 1)
            throw InstallerError(ExitCode::Usage, "--inspect needs exactly SOURCE, got " +
                                                      std::to_string(positional.size()) +
                                                      " argument(s) (try 'quillon --help')");
        options.source = positional[0];
        return options;
    }
    // File names alone don't start a run: since TARGET is erased, writing has to be asked for by
    // name.
    if (!format)
        throw InstallerError(ExitCode::Usage, "nothing to do: give --format SOURCE TARGET (try 'quillon --help')");
    // Exactly two, so a forgotten TARGET or a file name split at an unquoted space is caught: "my
    // image.iso /dev/sdb" typed without quotes gives 3.
    if (positional.size() != 2)
        throw InstallerError(ExitCode::Usage, "--format needs exactly SOURCE and TARGET, got " +
                                                  std::to_string(positional.size()) +
                                                  " argument(s) (try 'quillon --help')");
    // The order alone tells the two apart; swapping them would name the source as the disk to
    // erase.
    options.source = positional[0];
    options.target = positional[1];
    return options;
}

// The exit codes listed at the end repeat the values of ExitCode by hand, and the option names
// repeat those compared in parse. A change to either has to be made here too.
std::string Options::usage()
{
    return "Usage: quillon [--noColor] [--forGui] [--no-verify] [SET-UP OPTIONS] --format SOURCE TARGET\n"
           "       quillon [--forGui] --inspect SOURCE\n"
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
           "  --inspect    print what SOURCE is: Windows version, editions, architecture,\n"
           "               sizes, boot files, answer file (no root needed)\n"
           "  --no-verify  skip reading every file back after copying\n"
           "  --noColor    no colour in the progress line\n"
           "  --forGui     progress for the Quillon window: 'N%', 'pulse' and text lines\n"
           "  --help       show this help\n"
           "  --version    show the version\n"
           "\n"
           "Set-up options (Windows 11 media without an answer file of its own):\n"
           "  --bypass-requirements     let Setup install without TPM 2.0, Secure Boot\n"
           "                            and 4 GB of memory (LabConfig in sources/boot.wim)\n"
           "  --no-online-account       allow a local account instead of a Microsoft\n"
           "                            account (while the PC has no network)\n"
           "  --local-account NAME      create the local administrator account NAME\n"
           "                            (no password; at most 20 characters)\n"
           "  --regional-settings LOCALE  language, formats, keyboard and time zone of\n"
           "                            a POSIX locale such as fr_FR.UTF-8\n"
           "  --skip-privacy-questions  skip the data-collection (privacy) questions\n"
           "  --no-device-encryption    no automatic BitLocker device encryption\n"
           "\n"
           "Must run as root. Exit codes: 0 done, 1 internal error, 2 usage error,\n"
           "3 bad source, 4 target refused, 5 target too small, 6 write error,\n"
           "7 verification failed, 8 cancelled, 9 not run as root.\n";
}

// The version number is part of the literal, not taken from a constant.
std::string Options::versionText()
{
    return "quillon 1.0.10\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
