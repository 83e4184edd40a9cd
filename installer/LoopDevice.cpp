#include "installer/LoopDevice.h"

#include "installer/Command.h"
#include "installer/InstallerError.h"

#include <vector>

LoopDevice::LoopDevice(const std::string& backing, std::uint64_t offset, std::uint64_t length, bool readOnly,
                       int failure)
{
    std::vector<std::string> argv{"losetup", "-f", "--show"};
    if (readOnly)
        argv.push_back("-r");
    argv.push_back("-o");
    argv.push_back(std::to_string(offset));
    if (length) {
        argv.push_back("--sizelimit");
        argv.push_back(std::to_string(length));
    }
    argv.push_back(backing);
    // Never killed half-way: a loop device made but not reported would leak.
    Command::Result result = Command::run(argv, {}, false);
    std::string name = result.output;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    if (result.status != 0 || name.rfind("/dev/", 0) != 0)
        throw InstallerError(ExitCode(failure),
                             "Cannot attach a loop device over " + backing + ": " + Command::oneLine(result.output) + ".");
    device = name;
}

LoopDevice::~LoopDevice() { detach(); }

void LoopDevice::detach()
{
    if (device.empty())
        return;
    try {
        Command::run({"losetup", "-d", device}, {}, false);
    } catch (...) {
    }
    device.clear();
}
