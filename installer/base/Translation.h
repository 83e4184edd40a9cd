#ifndef QUILLON_INSTALLER_BASE_TRANSLATION_H
#define QUILLON_INSTALLER_BASE_TRANSLATION_H

#include <string>
#include <utility>
#include <vector>

/// The installer's messages in the user's language, from the catalog
/// "quillon" below the program's own prefix (share/quillon/locale).
namespace translation {

/// Sets the locale from the environment and opens the catalog. A language
/// whose locale is not generated still gets its messages; a LANGUAGE that
/// could name a catalog outside the prefix is dropped.
void setUp();

/// Where setUp() looks for catalogs: the folder of the running program,
/// then ../share/quillon/locale.
std::string catalogFolder();

} // namespace translation

/// `text` translated (marked for xgettext with the keyword tr).
const char* tr(const char* text);

/// Marks `text` for the catalog where it cannot be translated yet (a
/// table made before the language is known); tr() it where it is used.
constexpr const char* trNoop(const char* text) { return text; }

/// `pattern` with each "{name}" replaced by its value. Translations are
/// never printf formats: a catalog cannot make the installer read memory.
std::string fill(const std::string& pattern, const std::vector<std::pair<std::string, std::string>>& values);

#endif
