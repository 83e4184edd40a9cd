/*
 * Carries out two commands that only read a source: one reports what a medium is and how large a
 * disk it needs, the other hashes all its bytes. Both print their result to out and turn an
 * InstallerError into the exit code. Other exceptions pass on to the caller.
 */
#include "installer/InspectCommand.h"

#include "installer/Installer.h"
#include "installer/Plan.h"
#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/InvokingUser.h"
#include "installer/base/ProgressPrinter.h"
#include "installer/base/Sha256.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DirectReader.h"
#include "installer/medium/MediumFacts.h"
#include "installer/medium/SourceFile.h"
#include "installer/medium/UdfSource.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The smallest disk, in bytes, a run needs for the medium as it is, or a
/// reason why no disk would do.
struct Room {
    // Means something only while unusable is empty.
    std::uint64_t neededBytes = 0;
    std::string unusable;
};

Room roomFor(const UdfSource& medium)
{
    // The plan is made with the default split settings, the same ones Installer uses when it is
    // given none.
    Installer::Settings defaults;
    Room room;
    try {
        Plan plan = Plan::make(medium, {defaults.splitAbove, defaults.partLimit});
        // Shifting by 20 turns MiB into bytes: 8 MiB becomes 8388608.
        room.neededBytes = plan.smallestDiskMiB() << 20;
    } catch (const InstallerError& error) {
        // Only BadSource is an answer about the medium. Other errors go on to inspectCommand,
        // which reports the whole inspection as failed.
        if (error.code() != ExitCode::BadSource)
            throw;
        room.unusable = error.what();
    }
    return room;
}

std::string oneLine(std::string text)
{
    // A line break inside a message would look like the start of another key=value line. The cast
    // matters where char is signed: the UTF-8 bytes from 0x80 up would be negative there and be
    // blanked as control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

void printFacts(const MediumFacts& facts, const Room& room, InspectFormat format, std::FILE* out)
{
    std::string text;
    if (format == InspectFormat::Machine) {
        text = facts.machineText();
        if (room.unusable.empty())
            text += "neededDiskBytes=" + std::to_string(room.neededBytes) + "\n";
        else
            text += "unusable=" + oneLine(room.unusable) + "\n";
    } else {
        std::vector<text::Row> rows = facts.humanRows();
        if (room.unusable.empty())
            rows.push_back({tr("Stick needed:"),
                            {fill(tr("at least {size}"), {{"size", text::mebibytes(room.neededBytes, text::Rounding::Up)}})}});
        else
            rows.push_back({tr("Cannot be written:"), {room.unusable}});
        text = text::rows(rows);
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

} // namespace

int inspectCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err)
{
    try {
        UdfSource medium(source);
        MediumFacts facts = MediumFacts::inspect(medium);
        // roomFor is evaluated before printFacts writes, so an error from it leaves no
        // half-printed facts ahead of the failure lines.
        printFacts(facts, roomFor(medium), format, out);
        return 0;
    } catch (const InstallerError& error) {
        if (format == InspectFormat::Machine) {
            bool notWindows = dynamic_cast<const NotWindowsMedium*>(&error) != nullptr;
            std::fprintf(out, "failure=%s\nmessage=%s\n", notWindows ? "notWindows" : "unreadable",
                         oneLine(error.what()).c_str());
            std::fflush(out);
        }
        std::fprintf(err, "%s%s\n", tr("Error: "), error.what());
        return int(error.code());
    }
}

int checksumCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err)
{
    // For the window, progress and result share out. Otherwise progress goes to err, so that out
    // carries just the checksum line and can be piped.
    ProgressPrinter progress(format == InspectFormat::Machine ? ProgressPrinter::Mode::Gui
                                                              : ProgressPrinter::detect(false, fileno(err)),
                             true, format == InspectFormat::Machine ? fileno(out) : fileno(err));
    try {
        SourceFile file(source, InvokingUser::fromEnvironment());
        std::uint64_t size = std::uint64_t(file.info().st_size);
        // For a block device st_size does not give the capacity, so the offset of its end is taken
        // instead.
        if (S_ISBLK(file.info().st_mode)) {
            off_t end = lseek(file.fd(), 0, SEEK_END);
            size = end > 0 ? std::uint64_t(end) : 0;
        }
        progress.plan({{JobEstimate::Kind::Read, size}});
        Sha256 sha;
        DirectReader reader(file.fd(), {{0, size}}, DirectIo::Try, ExitCode::BadSource);
        reader.read(0, size, source, [&](const void* data, std::size_t length) {
            // Asked before each piece is hashed, so a stop need not wait until the whole source
            // has been read.
            progress.stopIfAsked();
            sha.update(data, length);
            progress.advance(length);
        });
        progress.finish();
        progress.close();
        std::string digest = sha.hex();
        if (format == InspectFormat::Machine)
            std::fprintf(out, "sha256=%s\n", digest.c_str());
        else
            std::fprintf(out, "%s  %s\n", digest.c_str(), source.c_str());
        std::fflush(out);
        return 0;
    } catch (const InstallerError& error) {
        // Once a stop was asked for, it outranks the error that ended the reading: the message and
        // the exit code are those of a cancelled run.
        bool stopped = cancellation::cancelRequested();
        progress.error(stopped ? std::string(tr("Cancelled.")) : error.what());
        progress.close();
        return int(stopped ? ExitCode::Cancelled : error.code());
    }
}
