#ifndef QUILLON_GUI_COMPUTERSETTINGS_H
#define QUILLON_GUI_COMPUTERSETTINGS_H

#include <string>

/// This computer's regional settings, as the set-up options take them:
/// the formats, the keyboard and the time zone. Each is "" when it is not
/// known or not of a form the installer takes.
struct ComputerSettings {
    std::string formats;  ///< a POSIX locale, "fr_FR.UTF-8"
    std::string keyboard; ///< an XKB layout with its variant, "de" or "de:nodeadkeys"
    std::string timeZone; ///< an IANA zone, "Europe/Berlin"

    /// Where they are read: the files below `root` (etc/default/locale,
    /// etc/default/keyboard, etc/localtime, etc/timezone) and the output of
    /// `localectl`, a shell command that prints what `localectl status` does.
    struct Sources {
        std::string root = "/";
        std::string localectl = "{ LC_ALL=C timeout 5 localectl status; } 2>/dev/null";
    };

    /// The formats from the locale environment (LC_ALL, LC_TIME, LC_NUMERIC,
    /// LC_MONETARY, LANG, the first one set), else from the system's
    /// etc/default/locale; the keyboard from localectl, else
    /// etc/default/keyboard (the first layout); the zone from the link
    /// etc/localtime, else etc/timezone.
    static ComputerSettings read(const Sources& sources);

    /// The locale the environment gives the formats, checked as `read` does; "" for none.
    static std::string formatsFromEnvironment();
};

#endif
