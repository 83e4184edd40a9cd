// The quicker loader finds a catalog in exactly the languages the toolkit's
// own loader finds it in, over the same search path.
#include "app/CatalogFolders.h"

#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::vector<std::string> sorted(const wxArrayString& languages)
{
    std::vector<std::string> names;
    for (const wxString& language : languages)
        names.push_back(language.utf8_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(CatalogFolders, FindsTheLanguagesTheToolkitFinds)
{
    TempDir tree;
    tree.write("de/LC_MESSAGES/dom.mo", "x");
    tree.write("fr/dom.mo", "x");
    tree.write(".hidden/dom.mo", "x");
    tree.makeDir("it/LC_MESSAGES/dom.mo");
    tree.write("dom.mo", "x");
    tree.write("pt/LC_MESSAGES/other.mo", "x");
    ASSERT_EQ(symlink("de", (tree.path() + "/linked").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (tree.path() + "/dangling").c_str()), 0);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(tree.path());

    const CatalogFolders quick(tree.path());
    const wxFileTranslationsLoader toolkit;
    const wxString versioned = wxString::Format("wxstd-%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION);
    // The test folder's own catalog, the system's (many languages), and none.
    for (const wxString& domain : {wxString("dom"), versioned, wxString("libc"), wxString("no-such-catalog")}) {
        SCOPED_TRACE(domain.utf8_string());
        EXPECT_EQ(sorted(quick.GetAvailableTranslations(domain)), sorted(toolkit.GetAvailableTranslations(domain)));
    }
    EXPECT_EQ(sorted(quick.GetAvailableTranslations("dom")), (std::vector<std::string>{"de", "fr", "linked"}));
}
