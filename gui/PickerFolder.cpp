/*
 * Chooses the folder a file picker opens in and stores the last one used, both through one
 * settings key.
 */
#include "gui/PickerFolder.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

const char key[] = "Picker/LastFolder";

} // namespace

wxString PickerFolder::start()
{
    const wxString last = wxConfigBase::Get()->Read(key, wxString());
    // The stored folder may have been deleted or unmounted since it was saved.
    if (!last.empty() && wxDirExists(last))
        return last;
    const wxString downloads = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads);
    return wxDirExists(downloads) ? downloads : wxGetHomeDir();
}

void PickerFolder::remember(const wxString& chosen)
{
    wxConfigBase* config = wxConfigBase::Get();
    // Not saved, it only opens the picker in Downloads next time.
    config->Write(key, wxPathOnly(chosen));
    // Writes the setting out now rather than when the config object is destroyed.
    config->Flush();
}
