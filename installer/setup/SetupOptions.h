#ifndef QUILLON_INSTALLER_SETUP_SETUPOPTIONS_H
#define QUILLON_INSTALLER_SETUP_SETUPOPTIONS_H

#include <string>

/// How Windows Setup on the stick behaves, beyond the medium as it came:
/// the options --bypass-requirements, --no-online-account,
/// --local-account NAME (with the password of --password-file),
/// --regional-settings LOCALE, --keyboard LAYOUT, --time-zone ZONE,
/// --skip-privacy-questions and --no-device-encryption.
struct SetupOptions {
    bool bypassRequirements = false; ///< LabConfig values in the image boot.wim boots
    bool noOnlineAccount = false;
    bool skipPrivacyQuestions = false;
    bool noDeviceEncryption = false;
    std::string localAccount;     ///< the name of a local administrator account, or ""
    std::string password;         ///< its password (never on a command line), or "" for none
    std::string regionalSettings; ///< the formats as a POSIX locale name ("fr_FR.UTF-8"), or ""
    std::string keyboard;         ///< an XKB layout[:variant] ("de", "us:intl"), or ""
    std::string timeZone;         ///< an IANA time zone ("Europe/Berlin"), or ""

    bool any() const { return bypassRequirements || needsAnswerFile(); }
    /// Everything but the requirement bypass goes into an answer file.
    bool needsAnswerFile() const
    {
        return noOnlineAccount || skipPrivacyQuestions || noDeviceEncryption || !localAccount.empty() ||
               !regionalSettings.empty() || !keyboard.empty() || !timeZone.empty();
    }

    /// Why Windows would refuse `name` as a local account name, or "" when it
    /// takes it: at most 20 characters, none of "/\[]:;|=,+*?<>@ or control
    /// characters, not only dots and spaces, not a built-in account's name.
    static std::string accountNameProblem(const std::string& name);
    /// Why `password` cannot be the account's password, or "": empty, not
    /// UTF-8, a control character (a second line), over 127 characters.
    static std::string passwordProblem(const std::string& password);
};

#endif
