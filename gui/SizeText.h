#ifndef QUILLON_GUI_SIZETEXT_H
#define QUILLON_GUI_SIZETEXT_H

#include <cstdint>
#include <wx/string.h>

/// Sizes as the window shows them: binary units (as the listing scripts and
/// the installer count), one decimal, the unit's name from the catalog, so
/// each language writes every size of the window alike ("5.4 GiB", "5,4 Gio").
class SizeText {
public:
    /// MiB below 1 GiB, GiB below 1 TiB, else TiB.
    static wxString of(std::uint64_t bytes);
    /// `number` ("14.9") in the unit named `unit` as the listing scripts
    /// write it ("MiB", "GiB" or "TiB"); "" for another unit.
    static wxString of(const wxString& number, const wxString& unit);
};

#endif
