#ifndef QUILLON_INSTALLER_SETUP_SETUPOPTIONS_H
#define QUILLON_INSTALLER_SETUP_SETUPOPTIONS_H

#include <string>

/// How Windows Setup on the stick behaves, beyond the medium as it came:
/// the options --bypass-requirements, --no-online-account,
/// --local-account NAME, --regional-settings LOCALE,
/// --skip-privacy-questions and --no-device-encryption.
struct SetupOptions {
    bool bypassRequirements = false; ///< LabConfig values in boot.wim's set-up image
    bool noOnlineAccount = false;
    bool skipPrivacyQuestions = false;
    bool noDeviceEncryption = false;
    std::string localAccount;     ///< the name of a local administrator account, or ""
    std::string regionalSettings; ///< a POSIX locale name ("fr_FR.UTF-8"), or ""

    bool any() const { return bypassRequirements || needsAnswerFile(); }
    /// Everything but the requirement bypass goes into an answer file.
    bool needsAnswerFile() const
    {
        return noOnlineAccount || skipPrivacyQuestions || noDeviceEncryption || !localAccount.empty() ||
               !regionalSettings.empty();
    }

    /// Why Windows would refuse `name` as a local account name, or "" when it
    /// takes it: at most 20 characters, none of "/\[]:;|=,+*?<>@ or control
    /// characters, not only dots and spaces, not a built-in account's name.
    static std::string accountNameProblem(const std::string& name);
};

/// Windows' names for the regional options of a POSIX locale.
struct RegionalSettings {
    std::string languageTag; ///< "fr-FR": user, system and input locale (its default keyboard)
    std::string timeZone;    ///< "Romance Standard Time", or "" where the country has several zones

    /// Throws InstallerError(Usage) for a name that is not language_TERRITORY[.codeset][@modifier].
    static RegionalSettings fromPosixLocale(const std::string& locale);
    /// The Windows time zone of a country with only one, or "".
    static std::string timeZoneOf(const std::string& territory);
};

#endif
