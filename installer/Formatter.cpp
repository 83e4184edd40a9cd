/*
 * Prepares and runs mkfs.fat on the target's partition. One helper turns a volume identifier into
 * a label that FAT accepts, another gives the cluster size that goes with a volume size, and
 * format() runs the command on a loop device over the partition's range, turning a nonzero status
 * into an exception.
 */
#include "installer/Formatter.h"

#include "installer/Command.h"
#include "installer/InstallerError.h"
#include "installer/LoopDevice.h"
#include "installer/Partitioner.h"
#include "installer/TargetDisk.h"

#include <cstring>

std::string Formatter::volumeLabel(const std::string& volumeId)
{
    std::string label;
    // The limit counts characters of the label, not bytes read, so a multi-byte sequence uses up
    // only one of the 11.
    for (std::size_t i = 0; i < volumeId.size() && label.size() < 11; ++i) {
        unsigned char c = static_cast<unsigned char>(volumeId[i]);
        if (c >= 0x80) {
            // One '_' for a whole UTF-8 sequence.
            while (i + 1 < volumeId.size() && (static_cast<unsigned char>(volumeId[i + 1]) & 0xc0) == 0x80)
                ++i;
            label += '_';
        } else if (c < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) || c == 0x7f) {
            // The control character test comes before strchr, which would otherwise match a zero
            // byte against the string's terminator.
            label += '_';
        } else if (c >= 'a' && c <= 'z') {
            label += char(c - 'a' + 'A');
        } else {
            label += char(c);
        }
    }
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    // A label of underscores alone says nothing, so a name wholly in a non-Latin script also
    // becomes "WINDOWS".
    if (label.empty() || label.find_first_not_of('_') == std::string::npos)
        return "WINDOWS";
    return label;
}

std::uint64_t Formatter::defaultClusterBytes(std::uint64_t bytes)
{
    const std::uint64_t mib = 1024 * 1024;
    // Each upper bound is inclusive: exactly 8192 MiB still gets 4096, one byte more gets 8192.
    if (bytes <= 260 * mib)
        return 512;
    if (bytes <= 8192 * mib)
        return 4096;
    if (bytes <= 16384 * mib)
        return 8192;
    if (bytes <= 32768 * mib)
        return 16384;
    return 32768;
}

void Formatter::format(const TargetDisk& target, std::uint64_t partitionBytes, const std::string& label,
                       const std::function<void()>& tick)
{
    // mkfs.fat gets a loop device made from our own descriptor, never the
    // target's name (which may by now name something else); -I because a
    // loop device looks like a whole disk to it.
    LoopDevice loop(target.fd(), Partitioner::partitionStart, partitionBytes, false, int(ExitCode::WriteError));
    // Both checks come after the loop device is set up and right before the command that
    // overwrites the range.
    target.checkUnchanged();
    loop.checkUnchanged();
    Command::Result result = Command::run({"mkfs.fat", "-F", "32", "-n", label, "-h",
                                           std::to_string(Partitioner::firstSector), "-I", "--", loop.path()},
                                          tick);
    if (result.status != 0)
        throw InstallerError(ExitCode::WriteError, "mkfs.fat failed: " + Command::oneLine(result.output) + ".");
}
