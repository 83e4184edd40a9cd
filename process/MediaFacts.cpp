#include "process/MediaFacts.h"

#include <sys/wait.h>

namespace {

/// The installer's exit code when the source is refused.
constexpr int badSource = 3;

} // namespace

MediaFacts MediaFacts::fromInspection(const std::vector<std::string>& lines, int waitStatus)
{
    MediaFacts result = parse(lines);
    result.code = waitStatus != -1 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    const std::string failure = result.value("failure");
    if (result.code == 0)
        result.outcome = Kind::Windows;
    else if (result.code == badSource && failure == "notWindows")
        result.outcome = Kind::NotWindows;
    else if (result.code == badSource && failure == "unreadable")
        result.outcome = Kind::Unreadable;
    else
        result.outcome = Kind::Unknown;
    return result;
}

MediaFacts MediaFacts::parse(const std::vector<std::string>& lines)
{
    MediaFacts result;
    for (const std::string& line : lines) {
        // Splits at the first '=': "a=b=c" gives "a" and "b=c", while "=x" has no key and is
        // dropped.
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            result.facts[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return result;
}

std::string MediaFacts::value(const std::string& key) const
{
    auto it = facts.find(key);
    return it == facts.end() || it->second.empty() ? std::string() : it->second.front();
}

std::size_t MediaFacts::count(const std::string& key) const
{
    auto it = facts.find(key);
    return it == facts.end() ? 0 : it->second.size();
}

bool MediaFacts::offersSetupOptions() const { return value("windows") == "11" && value("setupOptions") == "yes"; }

std::optional<std::uint64_t> MediaFacts::neededDiskBytes() const
{
    const std::string text = value("neededDiskBytes");
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t bytes = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        bytes = bytes * 10 + std::uint64_t(c - '0');
    }
    return bytes;
}
