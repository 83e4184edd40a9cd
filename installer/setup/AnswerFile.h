#ifndef QUILLON_INSTALLER_SETUP_ANSWERFILE_H
#define QUILLON_INSTALLER_SETUP_ANSWERFILE_H

#include "installer/setup/SetupOptions.h"

#include <string>

/// The answer file (unattend.xml) for the set-up options other than the
/// requirement bypass. It goes to sources/$OEM$/$$/Panther/unattend.xml:
/// Setup copies $OEM$\$$ into the new Windows folder while it applies the
/// image, and reads Windows\Panther\unattend.xml from the specialize pass
/// on. Setup's own windowsPE steps (language, edition, disk) stay as they
/// are: a root autounattend.xml would be read in windowsPE already.
class AnswerFile {
public:
    /// Where the file goes on the stick.
    static const char* const stickPath;

    /// `architecture` is the media's ("amd64", "arm64", "x86"); `mediaLanguage`
    /// the language its Windows is in ("en-US", or "" when unknown). Throws
    /// InstallerError(Usage) for an account name Windows refuses, and for a
    /// locale, keyboard or time zone Windows has no name for.
    static std::string make(const SetupOptions& options, const std::string& architecture,
                            const std::string& mediaLanguage);

    /// A password as the answer file holds it (with PlainText false): the
    /// Base64 of the UTF-16LE text of the password followed by "Password".
    static std::string encodedPassword(const std::string& password);

    /// Text with &, <, >, " and ' written as XML entities.
    static std::string escape(const std::string& text);
};

#endif
