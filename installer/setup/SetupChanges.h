#ifndef QUILLON_INSTALLER_SETUP_SETUPCHANGES_H
#define QUILLON_INSTALLER_SETUP_SETUPCHANGES_H

#include "installer/setup/SetupOptions.h"

#include <string>
#include <vector>

struct MediumFacts;
class Progress;

/// The set-up options applied to one medium. The constructor checks them
/// against it (nothing written); `prepare` makes the changed boot.wim in the
/// temporary folder and the answer file's text, both before the target is
/// touched. The run then copies a replacement in place of the medium's file
/// and adds the new ones; the read-back check covers them like the rest.
class SetupChanges {
public:
    struct AddedFile {
        std::string path; ///< on the stick
        std::string content;
    };

    /// Throws InstallerError(Usage) when the medium carries an answer file of
    /// its own, lacks the boot.wim the requirement bypass changes, or when a
    /// setting has no Windows name. The answer file's text is made here.
    SetupChanges(const SetupOptions& options, const MediumFacts& media);

    bool empty() const { return !options.any(); }
    /// The requirement bypass changes the medium's boot.wim (`bootWimPath`).
    bool changesBootWim() const { return options.bypassRequirements; }
    /// Writes the changed boot.wim into `tempDir` from `localBootWim`, a path
    /// wimlib can open for the medium's file `mediumPath`.
    void prepare(const std::string& localBootWim, const std::string& mediumPath, const std::string& tempDir,
                 Progress& progress);

    /// The local file written in place of `mediumPath`, or "".
    std::string replacementFor(const std::string& mediumPath) const;
    const std::vector<AddedFile>& addedFiles() const { return added; }

    static const char* const bootWimPath; ///< "sources/boot.wim"

private:
    SetupOptions options;
    std::string architecture;
    std::string language;
    std::string bootWim; ///< the medium's stored path of boot.wim
    std::string patchedBootWim;
    std::vector<AddedFile> added;
};

#endif
