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
    std::string locale;      ///< the user's POSIX locale ("fr_FR.UTF-8"), "" when it names no country

    /// The installer's arguments for the options chosen, in a fixed order,
    /// each value quoted for the shell, each word followed by a space; ""
    /// when none is chosen.
    std::string commandWords() const;

    /// The options as last saved (the locale is not kept: it is this computer's).
    void load(wxConfigBase& config);
    void save(wxConfigBase& config) const;

    /// The user's locale from LC_ALL or LANG ("fr_FR.UTF-8"), or "" when it
    /// is not language_COUNTRY[.codeset][@modifier] ("C", "C.UTF-8").
    static std::string systemLocale();
};

#endif
