#include "installer/setup/SetupOptions.h"

#include "installer/base/Text.h"
#include "installer/base/Translation.h"

#include <algorithm>
#include <cstring>

namespace {

/// Code points of valid UTF-8, or -1.
long utf8Length(const std::string& text)
{
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 9;
        if (extra == 9 || (extra && c < 0xc2) || i + extra >= text.size() + (extra ? 0 : 1))
            return -1;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return -1;
        i += extra + 1;
        ++count;
    }
    return count;
}

} // namespace

std::string SetupOptions::accountNameProblem(const std::string& name)
{
    long length = utf8Length(name);
    if (name.empty())
        return "the account name is empty";
    if (length < 0)
        return "the account name is not valid UTF-8 text";
    if (length > 20)
        return "the account name has " + std::to_string(length) + " characters; Windows takes at most 20";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the account name holds a control character";
        if (std::strchr("\"/\\[]:;|=,+*?<>@", c))
            return std::string("the account name holds '") + c + "', which Windows refuses in user names";
    }
    if (name.find_first_not_of(". ") == std::string::npos)
        return "the account name is only dots and spaces";
    // Built-in accounts and groups of every Windows installation.
    static const char* const reserved[] = {"administrator", "administrators", "guest",  "guests",
                                           "defaultaccount", "wdagutilityaccount", "defaultuser0", "system",
                                           "users",          "everyone",      "none",   "localsystem",
                                           "networkservice", "localservice"};
    for (const char* word : reserved)
        if (text::lower(name) == word)
            return "'" + name + "' is the name of a built-in Windows account or group";
    return "";
}

std::string SetupOptions::passwordProblem(const std::string& password)
{
    if (password.empty())
        return tr("the password is empty (leave --password-file out for an account without one).");
    long length = utf8Length(password);
    if (length < 0)
        return tr("the password is not valid UTF-8 text.");
    for (char c : password)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return tr("the password holds a control character or a second line.");
    // What Windows' sign-in screen takes.
    if (length > 127)
        return fill(tr("the password has {count} characters; Windows takes at most 127."),
                    {{"count", std::to_string(length)}});
    return "";
}
