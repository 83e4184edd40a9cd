// The toolkit's own texts stay translated whether the locale searched its
// catalog already (then it is not looked up again) or not.
#include "app/addCatalogs.h"

#include <gtest/gtest.h>

#include <wx/stockitem.h>
#include <wx/translation.h>

namespace {

/// Installs a fresh translations object for one language for a scope.
struct Translations {
    wxTranslations* translations = new wxTranslations;
    explicit Translations(const wxString& language)
    {
        wxTranslations::Set(translations);
        translations->SetLanguage(language);
    }
    ~Translations() { wxTranslations::Set(nullptr); }
};

} // namespace

TEST(AddCatalogs, KeepsTheToolkitsTextsTranslated)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QUILLON_TEST_LOCALE_DIR);
    const wxString versioned = wxString::Format("wxstd-%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION);
    struct {
        const char* name;
        const char* language;
        bool searchedByLocale; ///< as wxLocale::Init with wxLOCALE_LOAD_DEFAULT does
        const char* cancel;
        bool plainNameLoaded; ///< "wxstd" itself, not the versioned name
    } cases[] = {
        {"the locale loaded the versioned catalog", "fr", true, "&Annuler", false},
        {"the locale loaded the catalog under its plain name", "xx", true, "&Kancel", true},
        {"no catalog loaded before", "xx", false, "&Kancel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Translations scope(c.language);
        if (c.searchedByLocale)
            scope.translations->AddStdCatalog();
        addCatalogs(*scope.translations, c.searchedByLocale);
        EXPECT_EQ(wxGetStockLabel(wxID_CANCEL), c.cancel);
        EXPECT_EQ(scope.translations->IsLoaded("wxstd"), c.plainNameLoaded);
        if (std::string(c.language) == "fr") {
            EXPECT_TRUE(scope.translations->IsLoaded(versioned)) << "Debian's catalog (wx3.2-i18n) is missing";
        }
    }
}
