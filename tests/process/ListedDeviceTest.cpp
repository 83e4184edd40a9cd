// How a listing script's lines become devices: identifier, then label.
#include "process/ListedDevice.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens each device to a pair, since std::pair brings the comparison and readable failure
// output that EXPECT_EQ needs.
Pairs paired(const Lines& lines)
{
    Pairs out;
    for (const ListedDevice& device : ListedDevice::pairLines(lines))
        out.emplace_back(device.identifier, device.label);
    return out;
}

} // namespace

TEST(ListedDevice, PairsIdentifiersWithTheLineAfter)
{
    // Empty lines are skipped only while an identifier is awaited. Once one is read, the next line
    // is its label whatever it holds: "/dev/sdb", "", "/dev/sdc", "Other" gives sdb with an empty
    // label and sdc with "Other". Skipping that empty line would make "/dev/sdc" the label of sdb.
    struct {
        const char* name;
        Lines lines;
        Pairs devices;
    } cases[] = {
        {"nothing", {}, {}},
        {"only empty lines", {"", "", ""}, {}},
        {"two devices", {"/dev/sdb", "Stick", "/dev/sdc", "Other"}, {{"/dev/sdb", "Stick"}, {"/dev/sdc", "Other"}}},
        {"the last read at the end of the output", {"/dev/sdb", "Stick", ""}, {{"/dev/sdb", "Stick"}}},
        {"empty lines before an identifier", {"", "", "/dev/sdb", "Stick"}, {{"/dev/sdb", "Stick"}}},
        {"an empty label stays a device", {"/dev/sdb", "", "/dev/sdc", "Other"}, {{"/dev/sdb", ""}, {"/dev/sdc", "Other"}}},
        {"no label before the end", {"/dev/sdb", "Stick", "/dev/sdc"}, {{"/dev/sdb", "Stick"}, {"/dev/sdc", ""}}},
        // A label that looks like an identifier is still a label: the pairs never shift.
        {"odd lines", {"one", "two", "three"}, {{"one", "two"}, {"three", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paired(c.lines), c.devices) << c.name;
}
