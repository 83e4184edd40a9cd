#include "gui/DeviceRows.h"

#include "gui/ShortenedText.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/settings.h>

int DeviceRows::fill(wxListBox* list, int indent, const std::vector<DeviceLabel::Parts>& rows)
{
    if (rows.empty())
        return 0; // and the screen is not asked
    const int widest = room(list, indent);
    int needed = 0;
    for (std::size_t i = 0; i < rows.size() && i < list->GetCount(); ++i) {
        const DeviceLabel::Parts& parts = rows[i];
        int width = 0;
        const wxString row = ShortenedText::middle(parts.marker, parts.name, parts.tail, [&](const wxString& text) {
            width = list->GetTextExtent(text).x;
            return width <= widest;
        });
        // A shortened row was not the last text measured.
        if (row != parts.whole())
            width = list->GetTextExtent(row).x;
        needed = std::max(needed, width);
        if (list->GetString(static_cast<unsigned>(i)) != row)
            list->SetString(static_cast<unsigned>(i), row);
    }
    return needed + around(list);
}

int DeviceRows::room(const wxListBox* list, int indent)
{
    // The screen's width, less what is around a row's text: the frame's
    // decorations and borders (4 around the panel, 3 around the list), the
    // indent, and the list's own scroll bar and margins.
    const wxWindow* frame = wxGetTopLevelParent(const_cast<wxListBox*>(list));
    if (!frame)
        frame = list;
    const int screen = wxDisplay(frame).GetClientArea().width;
    const int taken = frame->ClientToWindowSize(wxSize(0, 0)).x + 2 * 4 + 2 * 3 + list->FromDIP(indent) + around(list);
    return std::max(screen - taken, list->FromDIP(100));
}

int DeviceRows::around(const wxListBox* list)
{
    // As the toolkit's own best size for a list box reckons it.
    return wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) + 3 * list->GetCharWidth();
}
