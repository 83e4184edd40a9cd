#include "process/SeveralTargets.h"

#include <cctype>

SeveralTargets::SeveralTargets(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        Target target;
        target.name = name;
        all.push_back(target);
    }
}

SeveralTargets::Line SeveralTargets::take(const std::string& line)
{
    Line taken;
    if (all.size() > 1 && takeResult(line)) {
        taken.result = true;
        return taken;
    }
    std::size_t start = 0;
    if (all.size() == 1) {
        taken.target = 0;
    } else {
        taken.target = speaker(line);
        if (taken.target == Line::none)
            return taken;
        start = all[taken.target].name.size() + 2;
    }
    Target& target = all[taken.target];
    // A failed target says nothing more; a later line of the same name is not its.
    if (target.state == State::Done || target.state == State::Failed)
        return taken;
    target.state = State::Working;
    target.said = line.substr(start);
    return taken;
}

std::size_t SeveralTargets::speaker(const std::string& line) const
{
    std::size_t found = Line::none;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string prefix = all[i].name + ": ";
        if (line.compare(0, prefix.size(), prefix) == 0 && (found == Line::none || all[found].name.size() < all[i].name.size()))
            found = i;
    }
    return found;
}

bool SeveralTargets::takeResult(const std::string& line)
{
    static const std::string key = "result=";
    if (line.compare(0, key.size(), key) != 0)
        return false;
    std::size_t at = key.size();
    long code = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && code < 1000)
        code = code * 10 + (line[at++] - '0');
    if (at == key.size() || at >= line.size() || line[at] != ' ')
        return false;
    const std::string name = line.substr(at + 1);
    for (Target& target : all) {
        if (target.name != name)
            continue;
        target.state = code == 0 ? State::Done : State::Failed;
        target.code = code;
        return true;
    }
    return false;
}

void SeveralTargets::finish(long exitCode, const std::string& lastLine)
{
    for (Target& target : all) {
        if (target.state == State::Done || target.state == State::Failed)
            continue;
        if (exitCode == 0) {
            target.state = State::Done;
            continue;
        }
        target.state = State::Failed;
        target.code = exitCode;
        target.said = lastLine;
    }
}
