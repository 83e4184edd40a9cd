#include "installer/SetupChanges.h"

#include "installer/AnswerFile.h"
#include "installer/BootWimPatcher.h"
#include "installer/Cancellation.h"
#include "installer/InstallerError.h"
#include "installer/LoopDevice.h"
#include "installer/MediaInfo.h"
#include "installer/Progress.h"
#include "installer/Translation.h"
#include "installer/UdfSource.h"

#include <cstdio>
#include <memory>

namespace {

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

/// Hands `use` a path wimlib can open for the medium's file: a read-only loop
/// device over its extent, or a copy in `tempDir` when it is fragmented.
template <typename Use>
void withLocalPath(const UdfSource& source, const UdfSource::Entry& file, const std::string& tempDir, Use use)
{
    std::int64_t offset = source.contiguousOffset(file);
    if (offset >= 0) {
        LoopDevice loop(source.fd(), std::uint64_t(offset), roundUp(file.size, 2048), true,
                        int(ExitCode::BadSource));
        use(loop.path());
        return;
    }
    std::string copy = tempDir + "/medium-boot.wim";
    {
        std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(copy.c_str(), "wb"), &std::fclose);
        if (!out)
            throw InstallerError(ExitCode::Internal, "Cannot write " + copy + ".");
        source.read(file, [&](const void* data, std::size_t length) {
            if (std::fwrite(data, 1, length, out.get()) != length)
                throw InstallerError(ExitCode::Internal, "Cannot write " + copy + ".");
        });
    }
    use(copy);
    std::remove(copy.c_str());
}

} // namespace

const char* const SetupChanges::bootWimPath = "sources/boot.wim";

SetupChanges::SetupChanges(const SetupOptions& chosen, const MediaInfo& media)
    : options(chosen), architecture(media.architecture()), language(media.language())
{
    if (empty())
        return;
    if (!media.answerFiles.empty())
        throw InstallerError(ExitCode::Usage,
                             "the medium carries its own answer file (" + media.answerFiles.front() +
                                 "), which the set-up options would fight with; quillon does not overwrite it. "
                                 "Write the medium without the set-up options, or edit that file.");
    // The answer file is made for one architecture, so an empty value or a list of several is
    // refused. The bypass alone does not need it.
    if (options.needsAnswerFile() && architecture != "amd64" && architecture != "arm64" && architecture != "x86")
        throw InstallerError(ExitCode::Usage, "the set-up options need to know the medium's architecture, and " +
                                                  (architecture.empty() ? std::string("its install image does not say it")
                                                                        : "it holds several (" + architecture + ")") +
                                                  ".");
    if (options.bypassRequirements && !media.hasBootWim)
        throw InstallerError(ExitCode::Usage,
                             "--bypass-requirements changes sources/boot.wim, which the medium does not have.");
    if (options.needsAnswerFile())
        added.push_back({AnswerFile::stickPath, AnswerFile::make(options, architecture, language)});
}

void SetupChanges::prepare(const UdfSource& source, const std::string& tempDir, Progress& progress)
{
    if (options.needsAnswerFile())
        progress.message(fill(tr("Answer file for Windows Setup: {file}."), {{"file", AnswerFile::stickPath}}));
    if (!options.bypassRequirements)
        return;
    const UdfSource::Entry* wim = source.find(bootWimPath);
    if (!wim || wim->isDirectory)
        throw InstallerError(ExitCode::Usage, "--bypass-requirements changes sources/boot.wim, which the medium "
                                              "does not have.");
    bootWim = wim->path;
    progress.message(tr("Adding the requirement bypass (LabConfig) to sources/boot.wim..."));
    progress.pulse();
    std::string out = tempDir + "/boot.wim";
    withLocalPath(source, *wim, tempDir, [&](const std::string& path) {
        BootWimPatcher::patch(path, out, tempDir, [&] { progress.pulse(); });
    });
    patchedBootWim = out;
    cancellation::throwIfCancelled();
}

std::string SetupChanges::replacementFor(const std::string& mediumPath) const
{
    // The match is exact, including case, against the path given to prepare().
    return !patchedBootWim.empty() && mediumPath == bootWim ? patchedBootWim : std::string();
}
