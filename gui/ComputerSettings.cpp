/*
 * Works out the formats locale, keyboard and time zone from the environment, the files below etc
 * and an optional command. For the keyboard and the time zone, read goes on to the next source
 * when one gives nothing usable; for the formats, the first variable with a value settles the
 * search even if that value is refused. Values are checked for their shape before they are kept,
 * and a refused one becomes the empty string.
 */
#include "gui/ComputerSettings.h"

#include "process/processManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

const char* const formatsVariables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"};

// Plain ASCII ranges, so the answer does not change with the C locale.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

/// language_COUNTRY[.codeset][@modifier] in plain characters ("C.UTF-8" is not).
std::string checkedLocale(const std::string& name)
{
    // Without an underscore, npos fails the first test and the indexing after it is skipped.
    // "de_DE.UTF-8" passes: underscore at 2, capitals at 3 and 4, '.' at 5.
    std::size_t underscore = name.find('_');
    bool wellFormed = (underscore == 2 || underscore == 3) && name.size() >= underscore + 3 &&
                      std::all_of(name.begin(), name.begin() + long(underscore), isLower) &&
                      isUpper(name[underscore + 1]) && isUpper(name[underscore + 2]) &&
                      (name.size() == underscore + 3 || name[underscore + 3] == '.' || name[underscore + 3] == '@');
    bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '-';
    });
    return wellFormed && plain ? name : std::string();
}

/// An XKB layout or variant name: letters, digits, '_' and '-'.
bool isXkbName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // Capitals are refused: "us" passes, "US" does not.
        return isLower(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string trimmed(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r");
    std::size_t last = text.find_last_not_of(" \t\r");
    // Blank text finds no first character and returns before the subtraction.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

/// KEY=VALUE lines as shell files write them (quotes around the value, comments).
std::string valueIn(const std::string& file, const std::string& key)
{
    // A file that cannot be opened yields no lines, hence an empty value.
    std::ifstream in(file);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        // The '=' is part of the comparison, so the key LANG does not match a LANGUAGE= line;
        // lines starting with '#' fail here too.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // Only a matching pair is removed; the size test keeps a lone quote from counting as both
        // ends.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        found = value; // the last assignment wins, as in a shell
    }
    return found;
}

// Without a comma, npos makes substr take the whole text.
std::string firstOfList(const std::string& list) { return list.substr(0, list.find(',')); }

std::string keyboardOf(const std::string& layouts, const std::string& variants)
{
    // Variants pair with layouts by position: "us,de" with ",nodeadkeys" gives "us", since the
    // first variant is empty, while "de" with "nodeadkeys" gives "de:nodeadkeys".
    std::string layout = firstOfList(layouts), variant = firstOfList(variants);
    if (!isXkbName(layout) || (!variant.empty() && !isXkbName(variant)))
        return "";
    return variant.empty() ? layout : layout + ":" + variant;
}

// Output with neither label leaves both strings empty; keyboardOf then returns nothing and read
// turns to the keyboard file.
std::string keyboardFromLocalectl(const std::string& command)
{
    std::string layouts, variants;
    ProcessManager process(command);
    for (std::string line; !process.eof();) {
        process.readLine(line);
        // localectl indents its labels, and the comparison below is made at the start of the line.
        line = trimmed(line);
        for (auto [label, value] : {std::pair<const char*, std::string*>{"X11 Layout:", &layouts},
                                    std::pair<const char*, std::string*>{"X11 Variant:", &variants}})
            if (line.compare(0, std::char_traits<char>::length(label), label) == 0)
                *value = trimmed(line.substr(std::char_traits<char>::length(label)));
    }
    process.close();
    return keyboardOf(layouts, variants);
}

/// An IANA name: letters, digits, '_', '-', '+', folders between, no "..".
std::string checkedZone(const std::string& zone)
{
    // The empty test comes first because zone[0] and back() need a character.
    bool plain = !zone.empty() && zone[0] != '/' && zone.back() != '/' && zone.find("..") == std::string::npos &&
                 std::all_of(zone.begin(), zone.end(), [](char c) {
                     return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' || c == '/';
                 });
    return plain ? zone : std::string();
}

std::string zoneFromLink(const std::string& link)
{
    std::vector<char> target(PATH_MAX);
    // readlink adds no terminator, so the string is built from the returned length. It fails when
    // the path is not a link, and read then tries the timezone file.
    ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
    if (length <= 0)
        return "";
    std::string path(target.data(), std::size_t(length));
    const std::string folder = "zoneinfo/";
    // Only the part after the last "zoneinfo/" counts, so relative and absolute links both work:
    // "../usr/share/zoneinfo/posix/Europe/Paris" leaves "posix/Europe/Paris", and the loop below
    // cuts it to "Europe/Paris".
    std::size_t at = path.rfind(folder);
    if (at == std::string::npos)
        return "";
    std::string zone = path.substr(at + folder.size());
    for (const char* prefix : {"posix/", "right/"})
        if (zone.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
            zone.erase(0, std::char_traits<char>::length(prefix));
    return checkedZone(zone);
}

std::string firstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trimmed(line);
}

/// The locale of the first formats variable `lookup` has a value for,
/// checked; false when it has none.
bool formatsFrom(const std::function<std::string(const char*)>& lookup, std::string& formats)
{
    // The first variable set decides, as the C library decides LC_TIME:
    // LC_ALL=C.UTF-8 means no country, whatever LANG says.
    for (const char* variable : formatsVariables) {
        std::string value = lookup(variable);
        if (!value.empty()) {
            formats = checkedLocale(value);
            return true;
        }
    }
    return false;
}

std::string environment(const char* variable)
{
    const char* value = std::getenv(variable);
    // A std::string cannot be made from null; an unset variable thus looks the same as an empty
    // one.
    return value ? value : "";
}

} // namespace

std::string ComputerSettings::formatsFromEnvironment()
{
    std::string formats;
    // The result is not needed: no variable set and a refused value both leave the string empty.
    formatsFrom(environment, formats);
    return formats;
}

ComputerSettings ComputerSettings::read(const Sources& sources)
{
    ComputerSettings settings;
    // An empty root gives "/etc/", the system's own files.
    const std::string etc = sources.root + "/etc/";
    // With LC_ALL=C.UTF-8 this returns true with empty formats, and the locale file is not read.
    if (!formatsFrom(environment, settings.formats))
        formatsFrom([&](const char* variable) { return valueIn(etc + "default/locale", variable); }, settings.formats);

    if (!sources.localectl.empty())
        settings.keyboard = keyboardFromLocalectl(sources.localectl);
    if (settings.keyboard.empty())
        settings.keyboard =
            keyboardOf(valueIn(etc + "default/keyboard", "XKBLAYOUT"), valueIn(etc + "default/keyboard", "XKBVARIANT"));

    settings.timeZone = zoneFromLink(etc + "localtime");
    if (settings.timeZone.empty())
        settings.timeZone = checkedZone(firstLine(etc + "timezone"));
    return settings;
}
