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
        fail(ExitCode::Usage, fill(tr("The medium carries its own answer file ({file}), which the set-up options would "
                                      "fight with; quillon does not overwrite it. Write the medium without the set-up "
                                      "options, or edit that file."),
                                   {{"file", media.answerFiles.front()}}));
    if (options.needsAnswerFile() && architecture != "amd64" && architecture != "arm64" && architecture != "x86")
        fail(ExitCode::Usage,
             architecture.empty()
                 ? std::string(tr("The set-up options need to know the medium's architecture, and its install image "
                                  "does not say it."))
                 : fill(tr("The set-up options need to know the medium's architecture, and it holds several "
                           "({architectures})."),
                        {{"architectures", architecture}}));
    if (options.bypassRequirements && !media.hasBootWim)
        fail(ExitCode::Usage, tr("--bypass-requirements changes sources/boot.wim, which the medium does not have."));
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
    int image = bootwimpatcher::patch(localBootWim, out, tempDir, progress);
    progress.message(fill(tr("Requirement bypass added to image {index} of sources/boot.wim, the one it boots."),
                          {{"index", std::to_string(image)}}));
    patchedBootWim = out;
}

std::string SetupChanges::replacementFor(const std::string& mediumPath) const
{
    return !patchedBootWim.empty() && mediumPath == bootWim ? patchedBootWim : std::string();
}
