#ifndef QUILLON_PROCESS_LISTEDDEVICE_H
#define QUILLON_PROCESS_LISTEDDEVICE_H

#include <string>
#include <vector>

/// One device of a listing script's output, which gives each device as two
/// lines: its identifier (what the installer is given), then its label.
struct ListedDevice {
    std::string identifier;
    std::string label;

    /// Pairs the lines of a listing, in order: an empty line where an
    /// identifier is expected is skipped; the line after an identifier is its
    /// label whatever it holds, and empty when the output ends first.
    static std::vector<ListedDevice> pairLines(const std::vector<std::string>& lines);
};

#endif
