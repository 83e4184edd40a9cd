#ifndef QUILLON_PROCESS_MEDIAFACTS_H
#define QUILLON_PROCESS_MEDIAFACTS_H

#include <map>
#include <string>
#include <vector>

/// What `quillon --forGui --inspect SOURCE` says about a medium: one
/// `key=value` line per fact, run as the desktop user (reading the medium
/// needs no administrator rights).
class MediaFacts {
public:
    /// Runs the inspection; no facts when it fails (not Windows media, unreadable).
    static MediaFacts inspect(const std::string& source);
    /// Reads the installer's lines; lines without '=' are left out.
    static MediaFacts parse(const std::vector<std::string>& lines);

    /// The first value of `key`, or "".
    std::string value(const std::string& key) const;
    /// The set-up options apply: Windows 11 without an answer file of its own.
    bool offersSetupOptions() const;

private:
    std::map<std::string, std::vector<std::string>> facts;
};

#endif
