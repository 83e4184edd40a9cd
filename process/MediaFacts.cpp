/*
 * Runs the installer's inspection as a child process and sorts its output into a map from key to
 * values, in order of arrival. Every lookup reads that map, so a failed inspection answers "" and
 * offers no set-up options.
 */
#include "process/MediaFacts.h"

#include "app/shellQuote.h"
#include "process/processManager.h"

MediaFacts MediaFacts::inspect(const std::string& source)
{
    // Its complaints are not for the user here: no facts is answer enough.
    ProcessManager process("quillon --forGui --inspect " + shellQuote(source) + " 2>/dev/null");
    std::vector<std::string> lines;
    while (!process.eof()) {
        std::string line;
        process.readLine(line);
        lines.push_back(line);
    }
    // The status comes only with closing, so the lines are gathered first and dropped unless it is
    // 0.
    int status = process.close();
    return status == 0 ? parse(lines) : MediaFacts();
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

bool MediaFacts::offersSetupOptions() const { return value("windows") == "11" && value("setupOptions") == "yes"; }
