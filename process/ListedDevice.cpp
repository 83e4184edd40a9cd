/*
 * Walks the lines once, using up two for each device.
 */
#include "process/ListedDevice.h"

std::vector<ListedDevice> ListedDevice::pairLines(const std::vector<std::string>& lines)
{
    std::vector<ListedDevice> devices;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (lines[at].empty())
            continue;
        const std::size_t labelAt = at + 1;
        devices.push_back({lines[at], labelAt < lines.size() ? lines[labelAt] : std::string()});
        // With the loop's ++at this steps past the label: "a", "", "b" gives devices a and b.
        at = labelAt;
    }
    return devices;
}
