#include "installer/base/Translation.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <limits.h>
#include <unistd.h>

namespace {

const char* const domain = "quillon";

/// The same rule as gksudo's: letters, digits and _.@:+- only, no "..".
bool safeLocaleValue(const char* value)
{
    if (!value || !*value || std::strstr(value, ".."))
        return false;
    for (const char* c = value; *c; ++c)
        if (!std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.@:+-", *c))
            return false;
    return true;
}

/// The first set of LC_ALL, LC_MESSAGES and LANG, as the C library reads them.
const char* messagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

} // namespace

namespace translation {

std::string catalogFolder()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string();
    std::string folder(self, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/'));
    return folder + "/../share/quillon/locale";
}

void setUp()
{
    const char* language = std::getenv("LANGUAGE");
    if (language && !safeLocaleValue(language))
        unsetenv("LANGUAGE");
    if (!std::setlocale(LC_ALL, "")) {
        // The C library keeps "C" for a locale that is not generated, and
        // looks no catalog up in "C"; C.UTF-8 with the wanted language as
        // LANGUAGE gives the messages all the same.
        std::setlocale(LC_ALL, "C.UTF-8");
        const char* wanted = messagesLocale();
        if (!std::getenv("LANGUAGE") && safeLocaleValue(wanted))
            setenv("LANGUAGE", wanted, 1);
    }
    const std::string folder = catalogFolder();
    if (!folder.empty())
        bindtextdomain(domain, folder.c_str());
    bind_textdomain_codeset(domain, "UTF-8");
}

} // namespace translation

const char* tr(const char* text)
{
    return dgettext(domain, text);
}

std::string fill(const std::string& pattern, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = open == std::string::npos ? open : pattern.find('}', open);
        if (close == std::string::npos) {
            out += pattern.substr(at);
            break;
        }
        out += pattern.substr(at, open - at);
        const std::string name = pattern.substr(open + 1, close - open - 1);
        bool known = false;
        for (const auto& value : values)
            if (value.first == name) {
                out += value.second;
                known = true;
                break;
            }
        if (!known)
            out += pattern.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}
