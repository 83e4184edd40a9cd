#ifndef QUILLON_GUI_DEVICEROWS_H
#define QUILLON_GUI_DEVICEROWS_H

#include "gui/DeviceLabel.h"

#include <vector>

class wxListBox;

/// The rows of a device list box, made from the listing's labels: each row
/// whole, shortened in its name's middle only where the screen is too
/// narrow for it.
class DeviceRows {
public:
    /// Sets item i of `list` to `rows[i]`, fitted to the screen; `indent` is
    /// how far the list stands in from the panel's edge. Returns the width
    /// the list needs to show its widest row whole (0 with no rows).
    static int fill(wxListBox* list, int indent, const std::vector<DeviceLabel::Parts>& rows);

private:
    /// The widest text a row of `list` may have on its screen.
    static int room(const wxListBox* list, int indent);
    /// What a list box needs around its rows' text: its scroll bar and margins.
    static int around(const wxListBox* list);
};

#endif
