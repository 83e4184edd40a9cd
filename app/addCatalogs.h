#ifndef QUILLON_APP_ADDCATALOGS_H
#define QUILLON_APP_ADDCATALOGS_H

class wxTranslations;

/// Adds the program's catalog "trad" and the toolkit's "wxstd" to
/// `translations`, without logging a missing one. The toolkit's catalog is
/// looked up only when the locale's own initialisation has not loaded it
/// already (on Debian it has, as "wxstd-3.2"): each look-up searches every
/// catalog folder for every form of the language's name.
void addCatalogs(wxTranslations& translations);

#endif
