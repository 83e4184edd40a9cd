#ifndef QUILLON_GUI_SETUPCHOICE_H
#define QUILLON_GUI_SETUPCHOICE_H

#include <string>

class wxConfigBase;

/// The Windows Setup options chosen for Windows 11 media, as the installer
/// takes them, and remembered between runs.
struct SetupChoice {
    bool bypassRequirements = false;
    bool noOnlineAccount = false;
    bool localAccount = false;
    bool regionalSettings = false;
    bool skipPrivacyQuestions = false;
    bool noDeviceEncryption = false;
    std::string accountName; ///< UTF-8, used when `localAccount`
    std::string password;    ///< UTF-8, "" for none; never saved
    /// The regional settings, used when `regionalSettings`; each "" to leave it to Windows.
    std::string locale;   ///< the formats, a POSIX locale ("fr_FR.UTF-8")
    std::string keyboard; ///< an XKB layout ("de", "us:intl")
    std::string timeZone; ///< an IANA zone ("Europe/Berlin")

    /// The installer's arguments for the options chosen, in a fixed order,
    /// each value quoted for the shell, each word followed by a space; ""
    /// when none is chosen. `passwordFile` is the file that holds the
    /// password ("" when there is none).
    std::string commandWords(const std::string& passwordFile = "") const;

    /// The options as last saved (the regional settings are not kept: they
    /// are this computer's, and the password is never written anywhere).
    void load(wxConfigBase& config);
    void save(wxConfigBase& config) const;
};

#endif
