#include "gui/DeviceLabel.h"

#include "app/stringConversions.h"
#include "gui/SizeText.h"

#include <wx/intl.h>
#include <wx/regex.h>

namespace {

/// What data/listUsb puts before the label of a disk that is not removable.
const char internalMarker[] = "Internal disk: ";

// The names listing.awk gives a device whose vendor and model say nothing.
const char* const kinds[] = {
    wxTRANSLATE("USB disk"),     wxTRANSLATE("NVMe disk"),      wxTRANSLATE("SD/MMC card"),
    wxTRANSLATE("SATA disk"),    wxTRANSLATE("Virtual disk"),   wxTRANSLATE("Removable disk"),
    wxTRANSLATE("Disk"),         wxTRANSLATE("Optical drive"),
};

const wxString& dash()
{
    static const wxString text = wxString::FromUTF8(" \xe2\x80\x94 "); // an em dash
    return text;
}

} // namespace

DeviceLabel::DeviceLabel(const std::string& listed)
{
    wxString rest = fromUtf8(listed);
    internal = rest.StartsWith(internalMarker, &rest);
    const std::size_t open = rest.rfind(" (");
    if (rest.EndsWith(")") && open != wxString::npos) {
        path = rest.substr(open + 2, rest.size() - open - 3);
        rest.Truncate(open);
        static const wxRegEx size("^([0-9]+\\.[0-9]) (MiB|GiB|TiB)$");
        const std::size_t sized = rest.rfind(dash());
        if (sized != wxString::npos && size.Matches(rest.substr(sized + dash().size()))) {
            number = size.GetMatch(rest.substr(sized + dash().size()), 1);
            unit = size.GetMatch(rest.substr(sized + dash().size()), 2);
            rest.Truncate(sized);
        }
    }
    name = rest;
    for (const char* kind : kinds)
        if (name == kind)
            name = wxGetTranslation(kind);
}

DeviceLabel::Parts DeviceLabel::shown(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> needed) const
{
    Parts parts;
    if (internal)
        // TRANSLATORS: put before the name of a disk that is not a USB stick.
        parts.marker = _("Internal disk: ");
    parts.name = name;
    if (!number.empty())
        parts.tail += dash() + (bytes ? SizeText::of(*bytes) : SizeText::of(number, unit));
    if (!path.empty())
        parts.tail += " (" + path + ")";
    if (tooSmall(bytes, needed))
        // TRANSLATORS: after a device too small for the chosen medium; %s is a size like "1.5 GiB".
        parts.tail += dash() + wxString::Format(_("too small: needs %s"), SizeText::of(*needed));
    return parts;
}
