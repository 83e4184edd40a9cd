#ifndef QUILLON_APP_ADDCATALOGS_H
#define QUILLON_APP_ADDCATALOGS_H

class wxTranslations;

/// Adds the program's catalog "trad" and the toolkit's "wxstd" to
/// `translations`, without logging a missing one. The toolkit's catalog is
/// looked up only when it is not loaded yet (on Debian the locale's own
/// initialisation loads it, as "wxstd-3.2") and `toolkitSearched` is false:
/// the locale's initialisation searches "wxstd" in the same folders when it
/// finds no versioned catalog, and each search looks in every catalog folder
/// for every form of the language's name.
void addCatalogs(wxTranslations& translations, bool toolkitSearched);

#endif
