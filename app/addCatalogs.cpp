/*
 * Adds the program's catalog, then the toolkit's if still needed.
 */
#include "app/addCatalogs.h"

#include <wx/log.h>
#include <wx/translation.h>
#include <wx/version.h>

void addCatalogs(wxTranslations& translations, bool toolkitSearched)
{
    // A missing catalog only leaves its texts untranslated.
    wxLogNull noLog;
    translations.AddCatalog("trad");
    const wxString versioned = wxString::Format("wxstd-%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION);
    // Either name counts as loaded, so the toolkit's texts are not searched for again.
    if (!toolkitSearched && !translations.IsLoaded(versioned) && !translations.IsLoaded("wxstd"))
        translations.AddCatalog("wxstd");
}
