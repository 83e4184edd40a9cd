#ifndef QUILLON_INSTALLER_MEDIUM_MEDIUMFACTS_H
#define QUILLON_INSTALLER_MEDIUM_MEDIUMFACTS_H

#include "installer/base/Text.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/wim/WimInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class UdfSource;

/// What a Windows installation medium is, as `quillon --inspect` prints it
/// and the run uses it: Windows version and editions (from the install
/// image's XML), architecture, sizes, boot files and answer files.
struct MediumFacts {
    std::string source;
    std::string installImage; ///< "sources/install.wim", ".esd", ".swm" or ""
    std::uint64_t installImageBytes = 0;
    bool wimRead = false;     ///< `wim` holds the image's header and XML
    std::string wimProblem;   ///< why not, when it could not be read
    WimInfo wim;
    std::uint64_t totalBytes = 0; ///< all files of the medium
    std::string biosLoader;       ///< "bootmgr" or ""
    std::string uefiLoader;       ///< "efi/boot/bootx64.efi", "efi/boot/bootaa64.efi", "sources/boot.wim" or ""
    bool hasBootWim = false;
    std::vector<std::string> answerFiles; ///< answer files Windows Setup would find
    bool mustSplit = false;   ///< the install image is too large for FAT32
    bool mustConvert = false; ///< ... and solid, so it is converted to a WIM first

    /// Reads the medium's facts; `splitAbove` is the largest install image kept whole.
    static MediumFacts inspect(const UdfSource& source, std::uint64_t splitAbove = fat32::largestWholeFile);

    /// "amd64", "arm64", "x86", ... from the images (or the boot files); "" when unknown.
    std::string architecture() const;
    /// "11", "10", "8.1", "8", "7", "Vista", "Server" or "" when unknown.
    std::string windowsVersion() const;
    /// "10.0.22631.2861", or "".
    std::string versionNumber() const;
    /// The language Windows Setup shows ("en-US"), or "".
    std::string language() const;
    /// The set-up options apply: Windows 11, no answer file of its own.
    bool setupOptionsApply() const;

    /// The facts for a person, labelled, in the user's language.
    std::vector<text::Row> humanRows() const;
    std::string humanText() const;
    /// `key=value` lines for the window, one fact a line (see the manual page).
    std::string machineText() const;

    /// Where a medium keeps answer files that Windows Setup reads.
    static const std::vector<std::string>& answerFilePaths();

private:
    std::vector<std::string> installImageLines() const;
    std::vector<std::string> uefiLines() const;
};

#endif
