#ifndef QUILLON_GUI_MEDIUMSUMMARY_H
#define QUILLON_GUI_MEDIUMSUMMARY_H

#include <string>
#include <wx/string.h>

class MediaFacts;

/// The one line the window shows under the source once the installer has
/// looked at it: "Windows 11 24H2 (26100) · 64-bit · 5 editions · 5.4 GiB",
/// or what kept it from telling.
class MediumSummary {
public:
    /// The line for any outcome of an inspection.
    static wxString of(const MediaFacts& facts);
    /// The installer's own words on why it failed (its `message=`), or "".
    static wxString reason(const MediaFacts& facts);
    /// The release people call a build by ("24H2" for Windows 11 build
    /// 26100), or "" for a build this table does not know.
    static std::string releaseName(const std::string& windows, unsigned long build);
};

#endif
