#include "installer/Options.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/setup/WindowsKeyboard.h"
#include "installer/setup/WindowsLocale.h"
#include "installer/setup/WindowsTimeZone.h"

#include <algorithm>

namespace {

/// A usage error: `message`, then where help is.
[[noreturn]] void usageError(const std::string& message)
{
    // TRANSLATORS: {problem} is one of the usage errors below, ending in a full stop.
    fail(ExitCode::Usage, fill(tr("{problem} Try 'quillon --help'."), {{"problem", message}}));
}

using Group = Options::Option::Group;

const std::vector<Options::Option> optionTable = {
    {"--format", nullptr, nullptr, Group::General, [](Options& o, const std::string&) { o.format = true; },
     trNoop("write SOURCE onto TARGET")},
    {"--inspect", nullptr, nullptr, Group::General, [](Options& o, const std::string&) { o.inspect = true; },
     trNoop("print what SOURCE is: Windows version, editions, architecture,\n"
     "sizes, boot files, answer file (no root needed)")},
    {"--sha256", nullptr, nullptr, Group::General, [](Options& o, const std::string&) { o.sha256 = true; },
     trNoop("with --inspect: print SOURCE's SHA-256 checksum, to compare\n"
            "with the one its download page gives")},
    {"--no-verify", nullptr, nullptr, Group::General, [](Options& o, const std::string&) { o.verify = false; },
     trNoop("skip reading every file back after copying")},
    {"--noColor", "--no-color", nullptr, Group::General, [](Options& o, const std::string&) { o.noColor = true; },
     trNoop("no colour in the progress line")},
    {"--forGui", nullptr, nullptr, Group::General, [](Options& o, const std::string&) { o.forGui = true; },
     trNoop("progress for the Quillon window: 'N%', 'pulse' and text lines")},
    {"--help", "-h", nullptr, Group::General, [](Options& o, const std::string&) { o.help = true; },
     trNoop("show this help")},
    {"--version", "-V", nullptr, Group::General, [](Options& o, const std::string&) { o.version = true; },
     trNoop("show the version")},
    {"--bypass-requirements", nullptr, nullptr, Group::Setup,
     [](Options& o, const std::string&) { o.setup.bypassRequirements = true; },
     trNoop("let Setup install without TPM 2.0, Secure Boot,\n"
            "4 GB of memory, a supported processor or 64 GB\n"
            "of storage (LabConfig in the image that\n"
            "sources/boot.wim boots)")},
    {"--no-online-account", nullptr, nullptr, Group::Setup,
     [](Options& o, const std::string&) { o.setup.noOnlineAccount = true; },
     trNoop("allow a local account instead of a Microsoft\n"
            "account (while the PC has no network); alone it\n"
            "relies on BypassNRO, which Microsoft never\n"
            "documented and may drop: --local-account is the\n"
            "documented way")},
    {"--local-account", nullptr, "NAME", Group::Setup,
     [](Options& o, const std::string& name) {
         std::string problem = SetupOptions::accountNameProblem(name);
         if (!problem.empty())
             usageError(fill(tr("--local-account: {problem}."), {{"problem", problem}}));
         o.setup.localAccount = name;
     },
     trNoop("create the local administrator account NAME\n"
            "(at most 20 characters; no password unless\n"
            "--password-file gives one)")},
    {"--password-file", nullptr, "FILE", Group::Setup,
     [](Options& o, const std::string& file) {
         if (file.empty())
             usageError(tr("--password-file needs a file name, or - for standard input."));
         o.passwordFile = file;
     },
     trNoop("the local account's password, read from FILE\n"
            "(- for standard input) with your rights; it\n"
            "never expires. The stick holds it in a form\n"
            "anyone with the stick can read")},
    {"--regional-settings", nullptr, "LOCALE", Group::Setup,
     [](Options& o, const std::string& locale) {
         windowslocale::fromPosix(locale); // refuses a locale Windows has no name for
         o.setup.regionalSettings = locale;
     },
     trNoop("formats and system locale of a POSIX locale such\n"
            "as fr_FR.UTF-8 (the display language stays the\n"
            "medium's)")},
    {"--keyboard", nullptr, "LAYOUT", Group::Setup,
     [](Options& o, const std::string& layout) {
         windowskeyboard::fromXkb(layout); // refuses a layout not in the table
         o.setup.keyboard = layout;
     },
     trNoop("the keyboard, an XKB layout[:variant] such as de\n"
            "or us:intl (else the formats' own keyboard)")},
    {"--time-zone", nullptr, "ZONE", Group::Setup,
     [](Options& o, const std::string& zone) {
         windowstimezone::fromIana(zone); // refuses a zone ICU or Windows does not know
         o.setup.timeZone = zone;
     },
     trNoop("the time zone, such as Europe/Berlin")},
    {"--skip-privacy-questions", nullptr, nullptr, Group::Setup,
     [](Options& o, const std::string&) { o.setup.skipPrivacyQuestions = true; },
     trNoop("skip the privacy questions, answering each one\n"
            "\"off\"")},
    {"--no-device-encryption", nullptr, nullptr, Group::Setup,
     [](Options& o, const std::string&) { o.setup.noDeviceEncryption = true; },
     trNoop("no automatic BitLocker device encryption")},
};

/// The option `argument` names ("--x", "--x=value" for one with a value), or nullptr.
const Options::Option* find(const std::string& argument)
{
    for (const auto& option : optionTable) {
        for (const char* name : {option.name, option.alias}) {
            if (!name)
                continue;
            std::string withValue = std::string(name) + "=";
            if (argument == name || (option.argument && argument.compare(0, withValue.size(), withValue) == 0))
                return &option;
        }
    }
    return nullptr;
}

void checkPositional(const Options& options, const std::vector<std::string>& positional)
{
    const std::string got = std::to_string(positional.size());
    if (!options.passwordFile.empty() && options.setup.localAccount.empty())
        usageError(tr("--password-file is the password of --local-account NAME, which is missing."));
    if (options.inspect) {
        if (options.format)
            usageError(tr("Give either --inspect or --format."));
        if (options.setup.any() || !options.passwordFile.empty())
            usageError(tr("The set-up options go with --format."));
        if (positional.size() != 1)
            usageError(fill(tr("--inspect needs exactly SOURCE, got {count} argument(s)."), {{"count", got}}));
        return;
    }
    if (options.sha256)
        usageError(tr("--sha256 goes with --inspect."));
    if (!options.format)
        usageError(tr("Nothing to do: give --format SOURCE TARGET."));
    if (positional.size() < 2)
        usageError(fill(tr("--format needs SOURCE and at least one TARGET, got {count} argument(s)."),
                        {{"count", got}}));
    for (std::size_t i = 2; i < positional.size(); ++i)
        if (std::find(positional.begin() + 1, positional.begin() + long(i), positional[i]) != positional.begin() + long(i))
            usageError(fill(tr("{target} is given twice."), {{"target", text::printable(positional[i])}}));
}

/// The help of `group`, its option names in one column.
std::string helpOf(Group group)
{
    std::size_t width = 0;
    auto label = [](const Options::Option& option) {
        return std::string(option.name) + (option.argument ? std::string(" ") + option.argument : "");
    };
    for (const auto& option : optionTable)
        if (option.group == group)
            width = std::max(width, label(option).size());
    std::string out;
    for (const auto& option : optionTable) {
        if (option.group != group)
            continue;
        std::string first = label(option);
        std::string indent = "  " + std::string(width + 2, ' ');
        out += "  " + first + std::string(width + 2 - first.size(), ' ');
        for (const char* at = tr(option.help); *at; ++at) {
            out += *at;
            if (*at == '\n')
                out += indent;
        }
        out += "\n";
    }
    return out;
}

} // namespace

const std::vector<Options::Option>& Options::table() { return optionTable; }

Options Options::parse(const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyPositional || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        const Option* option = find(argument);
        if (!option)
            usageError(fill(tr("Unknown option '{option}'."), {{"option", text::printable(argument)}}));
        std::string value;
        if (option->argument) {
            // The next argument, or what follows '=' in the same one.
            std::size_t equals = argument.find('=');
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                usageError(fill(tr("{option} needs a value."), {{"option", option->name}}));
        }
        option->apply(options, value);
    }
    if (options.help || options.version)
        return options;
    checkPositional(options, positional);
    options.source = positional[0];
    if (options.format)
        options.targets.assign(positional.begin() + 1, positional.end());
    return options;
}

std::string Options::usage()
{
    // TRANSLATORS: the option names and SOURCE, TARGET stay as they are (they are typed).
    return std::string(tr("Usage: quillon [--noColor] [--forGui] [--no-verify] [SET-UP OPTIONS] --format SOURCE TARGET...\n"
                          "       quillon [--forGui] [--sha256] --inspect SOURCE\n"
                          "\n"
                          "Writes a Windows installation medium (Vista and later) onto a USB stick so\n"
                          "that it boots on UEFI and BIOS PCs. Everything on TARGET is erased.\n"
                          "\n"
                          "  SOURCE       a Windows ISO image file or an optical drive (/dev/sr0)\n"
                          "  TARGET       a whole disk (/dev/sdb, not /dev/sdb1) or an existing file,\n"
                          "               written as a disk image at its current size\n")) +
           "\n" + tr("Options:") + "\n" + helpOf(Group::General) + "\n" +
           tr("Set-up options (Windows 11 media without an answer file of its own):") + "\n" + helpOf(Group::Setup) +
           "\n" +
           tr("Must run as root. Exit codes: 0 done, 1 internal error, 2 usage error,\n"
              "3 bad source, 4 target refused, 5 target too small, 6 write error,\n"
              "7 verification failed, 8 cancelled, 9 not run as root.\n");
}

// The version number is part of the literal, not taken from a constant.
std::string Options::versionText()
{
    return "quillon 1.0.10\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
