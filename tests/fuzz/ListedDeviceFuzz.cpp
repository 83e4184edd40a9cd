// The device lists' pairing of a listing script's lines, on any output
// (split at LF and CR, as the program reads it).
#include "process/ListedDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines(1);
    std::size_t empty = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r')
            lines.emplace_back();
        else
            lines.back() += char(data[i]);
    }
    for (const std::string& line : lines)
        empty += line.empty();
    const std::vector<ListedDevice> devices = ListedDevice::pairLines(lines);
    for (const ListedDevice& device : devices)
        if (device.identifier.empty())
            std::abort(); // an empty line is never a device
    // Two lines a device, the last one's label possibly missing.
    if (2 * devices.size() > lines.size() + 1)
        std::abort();
    // Without empty lines nothing is skipped: every line is used.
    if (empty == 0 && devices.size() != (lines.size() + 1) / 2)
        std::abort();
    return 0;
}
