#ifndef QUILLON_GUI_DEVICELABEL_H
#define QUILLON_GUI_DEVICELABEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <wx/string.h>

/// A device's label as a listing script printed it, shown in the user's
/// language. The scripts write one shape, in English:
///   [Internal disk: ]NAME — SIZE (PATH)   (listUsb)
///   NAME (PATH)                           (listDvdDrive)
/// where NAME is vendor and model, or the device's kind ("USB disk") when
/// both say nothing. The window rebuilds it from those parts: the marker,
/// the kind and the unit from its catalog, the size from the kernel when it
/// is known. A label of another shape is shown as it is.
class DeviceLabel {
public:
    /// What one row shows, in three parts: only the name may be shortened
    /// (ShortenedText::middle), the size and the device never are.
    struct Parts {
        wxString marker; ///< the translated "Internal disk: ", or ""
        wxString name;
        wxString tail; ///< " — SIZE (PATH)" and the too-small mark, or ""
        wxString whole() const { return marker + name + tail; }
    };

    /// `listed` as the script printed it (UTF-8).
    explicit DeviceLabel(const std::string& listed);

    /// Whether the listing marked the device as a disk that is not removable.
    bool internalDisk() const { return internal; }

    /// The row, with `bytes` as its size when known, and marked too small
    /// when `needed` is known and larger.
    Parts shown(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> needed) const;

    /// A device of `bytes` is too small for a medium that needs `needed`;
    /// false while either is not known.
    static bool tooSmall(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> needed)
    {
        return bytes && needed && *bytes < *needed;
    }

private:
    bool internal = false;
    wxString name;
    wxString number; ///< the listed size's number ("14.9"), "" when none
    wxString unit;   ///< its unit as listed ("GiB")
    wxString path;   ///< the kernel's name in the label, "" when it has no (PATH)
};

#endif
