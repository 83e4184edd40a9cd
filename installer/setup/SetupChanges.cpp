#include "installer/setup/SetupChanges.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Progress.h"
#include "installer/base/Translation.h"
#include "installer/medium/MediumFacts.h"
#include "installer/setup/AnswerFile.h"
#include "installer/setup/BootWimPatcher.h"

const char* const SetupChanges::bootWimPath = "sources/boot.wim";

SetupChanges::SetupChanges(const SetupOptions& chosen, const MediumFacts& media)
    : options(chosen), architecture(media.architecture()), language(media.language())
{
    if (empty())
        return;
    if (!media.answerFiles.empty())
        throw InstallerError(ExitCode::Usage,
                             "the medium carries its own answer file (" + media.answerFiles.front() +
                                 "), which the set-up options would fight with; quillon does not overwrite it. "
                                 "Write the medium without the set-up options, or edit that file.");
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

void SetupChanges::prepare(const std::string& localBootWim, const std::string& mediumPath, const std::string& tempDir,
                           Progress& progress)
{
    if (options.needsAnswerFile())
        progress.message(fill(tr("Answer file for Windows Setup: {file}."), {{"file", AnswerFile::stickPath}}));
    if (!changesBootWim())
        return;
    bootWim = mediumPath;
    progress.message(tr("Adding the requirement bypass (LabConfig) to sources/boot.wim..."));
    progress.pulse();
    std::string out = tempDir + "/boot-with-labconfig.wim";
    bootwimpatcher::patch(localBootWim, out, tempDir, progress);
    patchedBootWim = out;
}

std::string SetupChanges::replacementFor(const std::string& mediumPath) const
{
    return !patchedBootWim.empty() && mediumPath == bootWim ? patchedBootWim : std::string();
}
