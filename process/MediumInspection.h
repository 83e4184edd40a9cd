#ifndef QUILLON_PROCESS_MEDIUMINSPECTION_H
#define QUILLON_PROCESS_MEDIUMINSPECTION_H

#include "process/AsyncCommand.h"
#include "process/MediaFacts.h"

#include <functional>
#include <string>
#include <vector>

/// `quillon --forGui --inspect SOURCE`, run as the desktop user while the
/// window goes on: its facts come through the event loop.
class MediumInspection {
public:
    /// Called once, from the event loop, when the facts are in; it may
    /// destroy the inspection.
    using Done = std::function<void(const MediaFacts& facts)>;

    MediumInspection(const std::string& source, Done done);
    /// Stops an inspection still running; `done` is then never called.
    ~MediumInspection();
    MediumInspection(const MediumInspection&) = delete;
    MediumInspection& operator=(const MediumInspection&) = delete;

    const std::string& source() const { return medium; }
    bool finished() const { return over; }
    /// The facts, once finished().
    const MediaFacts& facts() const { return result; }

private:
    std::string medium;
    Done done;
    std::vector<std::string> lines;
    MediaFacts result;
    bool over = false;
    AsyncCommand command;
};

#endif
