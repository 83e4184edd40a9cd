/*
 * Answers which languages have a catalog by reading the search folders straight from disk. The
 * constructor collects those folders once, in search order. Each query then scans them afresh,
 * testing entries relative to the open folder, so no full path is built per candidate.
 */
#include "app/CatalogFolders.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

// The comparison is by exact text, so one folder spelled in two ways is kept, and scanned, twice.
void addOnce(wxArrayString& folders, const wxString& folder)
{
    if (folders.Index(folder) == wxNOT_FOUND)
        folders.Add(folder);
}

bool isFileAt(int folder, const std::string& path)
{
    struct stat status;
    return fstatat(folder, path.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool isFolderAt(int folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    // Only a link, or a file system that reports no type, needs the slower look below.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    // Flags of 0 follow links, so a link to a folder counts and a dangling one does not.
    return fstatat(folder, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

/// Every language folder below `prefix` holding `<domain>.mo`, directly or in
/// its LC_MESSAGES folder; hidden folders are left out, as the toolkit does.
void addLanguages(const wxString& prefix, const std::string& file, wxArrayString& languages)
{
    DIR* folder = opendir(prefix.fn_str());
    if (!folder)
        return;
    // The descriptor belongs to `folder`: closedir ends it, so it must not be closed separately.
    const int descriptor = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || !isFolderAt(descriptor, *entry))
            continue;
        const std::string language = entry->d_name;
        // For "trad.mo" and the entry "fr" this tries "fr/trad.mo", then "fr/LC_MESSAGES/trad.mo".
        if (isFileAt(descriptor, language + "/" + file) || isFileAt(descriptor, language + "/LC_MESSAGES/" + file))
            languages.Add(wxString(entry->d_name, *wxConvFileName));
    }
    closedir(folder);
}

} // namespace

CatalogFolders::CatalogFolders(const wxString& programFolder)
{
    // The toolkit's search path, in its order: the added folder, the
    // program's resources, its installation's catalogs, LC_PATH, and the
    // toolkit's installation's catalogs.
    folders.Add(programFolder);
    const wxStandardPaths& paths = wxStandardPaths::Get();
    addOnce(folders, paths.GetResourcesDir());
    addOnce(folders, paths.GetInstallPrefix() + "/share/locale");
    // A variable that is set but empty adds an empty entry, which the query skips.
    if (const char* lcPath = std::getenv("LC_PATH"))
        addOnce(folders, wxString(lcPath));
    const wxString toolkitPrefix = wxGetInstallPrefix();
    if (!toolkitPrefix.empty())
        addOnce(folders, toolkitPrefix + "/share/locale");
}

wxArrayString CatalogFolders::GetAvailableTranslations(const wxString& domain) const
{
    const std::string file = std::string(domain.fn_str()) + ".mo";
    wxArrayString languages;
    // A language found below two prefixes is listed twice.
    for (const wxString& prefix : folders)
        if (!prefix.empty())
            addLanguages(prefix, file, languages);
    return languages;
}
