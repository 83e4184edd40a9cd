#ifndef QUILLON_TESTS_INSTALLER_COUNTINGPROGRESS_H
#define QUILLON_TESTS_INSTALLER_COUNTINGPROGRESS_H

#include "installer/base/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

/// A progress channel that keeps what a stage told it, and asks it to stop
/// once `stopAfterAdvances` advances have come (0: never).
struct CountingProgress : Progress {
    std::vector<std::string> messages, warnings;
    int pulses = 0;
    std::uint64_t advanced = 0;
    int advances = 0;
    int stopAfterAdvances = 0;

    void message(const std::string& text) override { messages.push_back(text); }
    void warning(const std::string& text) override { warnings.push_back(text); }
    void pulse() override { ++pulses; }
    void advance(std::uint64_t units) override
    {
        advanced += units;
        ++advances;
    }
    bool stopRequested() override { return stopAfterAdvances > 0 && advances >= stopAfterAdvances; }
};

#endif
