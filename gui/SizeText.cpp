#include "gui/SizeText.h"

#include <wx/intl.h>

wxString SizeText::of(std::uint64_t bytes)
{
    constexpr double mib = 1024.0 * 1024, gib = mib * 1024, tib = gib * 1024;
    const double value = double(bytes);
    // The number follows the user's locale (its decimal mark) where the
    // system has that locale.
    if (value >= tib)
        return of(wxString::Format("%.1f", value / tib), "TiB");
    if (value >= gib)
        return of(wxString::Format("%.1f", value / gib), "GiB");
    return of(wxString::Format("%.1f", value / mib), "MiB");
}

wxString SizeText::of(const wxString& number, const wxString& unit)
{
    if (unit == "TiB")
        // TRANSLATORS: a size in tebibytes; %s is the number, like "1.8".
        return wxString::Format(_("%s TiB"), number);
    if (unit == "GiB")
        // TRANSLATORS: a size in gibibytes; %s is the number, like "5.4".
        return wxString::Format(_("%s GiB"), number);
    if (unit == "MiB")
        // TRANSLATORS: a size in mebibytes; %s is the number, like "64.0".
        return wxString::Format(_("%s MiB"), number);
    return wxString();
}
