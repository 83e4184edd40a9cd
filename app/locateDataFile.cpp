#include "app/locateDataFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

namespace {

bool exists(const wxString& path)
{
    return wxFileExists(path) || wxDirExists(path);
}

/// The data files that are run as programs (or read by them), with the
/// user's rights or, under sudo, root's.
bool isRunByTheProgram(const wxString& name)
{
    return name == "data/listUsb" || name == "data/listDvdDrive" || name == "data/listing.awk";
}

/// Nobody but root and this user can change the entry: owned by one of them
/// and, unless it is a symbolic link (whose own mode means nothing), not
/// writable by group or others. A missing entry passes only when
/// `mayBeMissing`.
bool outOfOthersReach(const std::string& path, bool mayBeMissing = false)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return mayBeMissing && errno == ENOENT;
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    return S_ISLNK(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Every folder from `path`'s own up to `top` (included) is out of others' reach.
bool foldersOutOfOthersReach(std::string path, const std::string& top)
{
    while (path != top && path.size() > top.size()) {
        path.erase(path.find_last_of('/'));
        if (path.empty())
            path = "/";
        if (!outOfOthersReach(path))
            return false;
    }
    return true;
}

std::string canonical(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

/// Whether a script found below `place` (the working directory or its
/// parent) may be run: the script, the shared awk file it reads beside its
/// canonical path, and every folder down to them are out of other users'
/// reach: the folders of the name as found, up to `place`, and those of the
/// canonical path, up to `place` when it lies inside, else up to "/".
bool safeToRun(const wxString& place, const wxString& name)
{
    const std::string top = canonical(std::string(place.fn_str()));
    const std::string named = top + "/" + std::string(name.fn_str());
    const std::string real = canonical(named);
    if (top.empty() || real.empty())
        return false;
    if (!outOfOthersReach(top) || !outOfOthersReach(named) || !foldersOutOfOthersReach(named, top))
        return false;
    const std::string stop = real.rfind(top + "/", 0) == 0 ? top : "/";
    const std::string companion = real.substr(0, real.find_last_of('/')) + "/listing.awk";
    return outOfOthersReach(real) && outOfOthersReach(companion, true) && foldersOutOfOthersReach(real, stop);
}

/// A candidate of the working directory or its parent: one that exists and,
/// for a file that is run, is safe to run; otherwise the next place is tried.
bool usableBelow(const wxString& place, const wxString& candidate, const wxString& name)
{
    return exists(candidate) && (!isRunByTheProgram(name) || safeToRun(place, name));
}

/// The working directory's and its parent's copy, in that order, or the
/// empty string.
wxString foundBelowWorkingDirectory(const wxString& name)
{
    const wxString cwd = wxGetCwd();
    const wxString inWorkingDir = cwd + "/" + name;
    if (usableBelow(cwd, inWorkingDir, name))
        return inWorkingDir;

    const wxString inParent = "../" + name;
    if (usableBelow("..", inParent, name))
        return inParent;
    return wxString();
}

} // namespace

DataPlaces dataPlacesFor(const wxString& executable, const wxString& buildDir)
{
    const std::string tree = buildDir.empty() ? std::string() : canonical(std::string(buildDir.fn_str()));
    if (tree.empty())
        return DataPlaces::installed;
    const std::string program(executable.fn_str());
    return program.rfind(tree + "/", 0) == 0 ? DataPlaces::buildTree : DataPlaces::installed;
}

DataPlaces runningProgramDataPlaces()
{
    // Set for this unit by the build: the tree it was compiled in.
#ifdef QUILLON_BUILD_DIR
    const wxString buildDir = wxString::FromUTF8(QUILLON_BUILD_DIR);
#else
    const wxString buildDir;
#endif
    return dataPlacesFor(wxStandardPaths::Get().GetExecutablePath(), buildDir);
}

wxString locateDataFile(const wxString& name)
{
    return locateDataFile(name, runningProgramDataPlaces());
}

wxString locateDataFile(const wxString& name, DataPlaces places)
{
    // An installed program started in someone's checkout or unpacked archive
    // must not take its scripts or images from there.
    if (places == DataPlaces::buildTree) {
        const wxString below = foundBelowWorkingDirectory(name);
        if (!below.empty())
            return below;
    }

    const wxStandardPaths& paths = wxStandardPaths::Get();
    const wxString inPrefix = paths.GetInstallPrefix() + "/share/" + "quillon" + "/" + name;
    if (exists(inPrefix))
        return inPrefix;

    const wxString inDataDir = paths.GetDataDir() + "/" + name;
    if (exists(inDataDir))
        return inDataDir;

    wxMessageBox(_("File not Found : ") + name, _("Error"), wxICON_ERROR);
    return wxString();
}
