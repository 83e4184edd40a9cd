#ifndef QUILLON_GUI_PICKERFOLDER_H
#define QUILLON_GUI_PICKERFOLDER_H

#include <wx/string.h>

/// Where the disk image picker opens: the folder of the image chosen last
/// (kept in the user's settings), else the user's Downloads folder as XDG
/// names it, else the home folder.
class PickerFolder {
public:
    static wxString start();
    /// Keeps the folder of `chosen`, a file, for the next start.
    static void remember(const wxString& chosen);
};

#endif
