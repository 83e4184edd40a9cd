#ifndef QUILLON_APP_CATALOGFOLDERS_H
#define QUILLON_APP_CATALOGFOLDERS_H

#include <wx/arrstr.h>
#include <wx/translation.h>

/// The toolkit's catalog loader with a quicker answer to which languages a
/// catalog exists in: the same folders, looked through with plain system
/// calls rather than one file-name object per candidate file (each answer
/// looks at every language folder of the system's catalog folder).
/// `programFolder` is the one folder the program added to the toolkit's
/// search path; catalogs are still loaded by the toolkit's own loader.
class CatalogFolders : public wxFileTranslationsLoader {
public:
    explicit CatalogFolders(const wxString& programFolder);
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;

private:
    wxArrayString folders;
};

#endif
