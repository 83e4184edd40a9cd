#ifndef QUILLON_INSTALLER_BASE_PROGRESS_H
#define QUILLON_INSTALLER_BASE_PROGRESS_H

#include <cstdint>
#include <string>

/// The one channel through which every stage says what it does and learns
/// that it must stop (as wimlib's progress function can answer "abort"): a
/// stage reports its phases, warnings, signs of life and the units of work
/// it has done, and calls `stopIfAsked()` between steps.
class Progress {
public:
    virtual ~Progress() = default;

    /// A phase or an informational line ("Copying files...").
    virtual void message(const std::string& text) = 0;
    virtual void warning(const std::string& text) = 0;
    /// A sign of life during a step without measurable progress.
    virtual void pulse() = 0;
    /// `units` more of the job are done (bytes, or a fixed step's share).
    virtual void advance(std::uint64_t units) = 0;
    /// True once a stop was asked for: a signal, or the output was closed.
    virtual bool stopRequested() = 0;
    /// Throws InstallerError(Cancelled) once a stop was asked for.
    void stopIfAsked();

    /// A channel that shows nothing and stops on a signal only: for a
    /// stage used on its own (tests, benchmarks).
    static Progress& quiet();
};

#endif
