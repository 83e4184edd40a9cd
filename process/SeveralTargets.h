#ifndef QUILLON_PROCESS_SEVERALTARGETS_H
#define QUILLON_PROCESS_SEVERALTARGETS_H

#include <cstddef>
#include <string>
#include <vector>

/// Follows one installer run over several targets through its text lines:
/// a line of one target begins with that target's name and ": ", and the
/// end brings a line per target that a program reads in any language,
/// "result=CODE NAME" (CODE 0: done). With one target the installer names
/// none: every line is its own.
class SeveralTargets {
public:
    enum class State { Waiting, Working, Done, Failed };
    struct Target {
        std::string name; ///< as the installer was given it
        State state = State::Waiting;
        std::string said; ///< its last own line without its name; once failed, why
        long code = 0;    ///< its exit code once failed
    };
    /// What one text line was.
    struct Line {
        static constexpr std::size_t none = static_cast<std::size_t>(-1);
        std::size_t target = none; ///< the target it speaks of, or none (the whole job's)
        bool result = false;       ///< a result line, for this class only
    };

    explicit SeveralTargets(const std::vector<std::string>& names);

    /// Takes one text line (not a percentage or a pulse).
    Line take(const std::string& line);
    /// The run ended with `exitCode`, `lastLine` its last text line: a target
    /// without a result line is done when the run is, else failed with the
    /// run's code and last line (the installer's reason when it stops the
    /// whole run).
    void finish(long exitCode, const std::string& lastLine);

    const std::vector<Target>& targets() const { return all; }

private:
    /// The target whose name `line` begins with (followed by ": "), the
    /// longest such name when several fit; none otherwise.
    std::size_t speaker(const std::string& line) const;
    bool takeResult(const std::string& line);

    std::vector<Target> all;
};

#endif
