#ifndef QUILLON_PROCESS_MEDIAFACTS_H
#define QUILLON_PROCESS_MEDIAFACTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// What `quillon --forGui --inspect SOURCE` says about a medium: one
/// `key=value` line per fact, run as the desktop user (reading the medium
/// needs no administrator rights). When it fails it still says why:
/// `failure=notWindows` or `failure=unreadable`, and `message=` the reason.
class MediaFacts {
public:
    enum class Kind {
        Windows,    ///< the inspection succeeded: a Windows installation medium
        NotWindows, ///< readable, but not a Windows installation medium
        Unreadable, ///< the medium cannot be read
        Unknown,    ///< the inspection itself failed (no installer, a crash)
    };

    /// The facts of an inspection whose output was `lines` and which ended
    /// with `waitStatus` (as waitpid gives it).
    static MediaFacts fromInspection(const std::vector<std::string>& lines, int waitStatus);
    /// Reads the installer's lines; lines without '=' are left out.
    static MediaFacts parse(const std::vector<std::string>& lines);

    Kind kind() const { return outcome; }
    /// The first value of `key`, or "".
    std::string value(const std::string& key) const;
    /// How many times `key` was given.
    std::size_t count(const std::string& key) const;
    /// The set-up options apply: Windows 11 without an answer file of its own.
    bool offersSetupOptions() const;
    /// The smallest disk that holds the medium, when the installer said it.
    std::optional<std::uint64_t> neededDiskBytes() const;
    /// The installer's exit code, or -1 when it did not exit normally.
    int exitCode() const { return code; }

private:
    std::map<std::string, std::vector<std::string>> facts;
    Kind outcome = Kind::Windows;
    int code = 0;
};

#endif
