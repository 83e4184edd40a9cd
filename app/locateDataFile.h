#ifndef QUILLON_APP_LOCATEDATAFILE_H
#define QUILLON_APP_LOCATEDATAFILE_H

#include <wx/string.h>

/// Which places the data file search may use, by where the program runs from.
enum class DataPlaces {
    /// The program's own build tree: the working directory and its parent
    /// (a checkout being worked on), then the installation prefix's places.
    buildTree,
    /// An installed program: only the data below its installation prefix,
    /// whatever folder it is started in.
    installed,
};

/// `buildTree` when `executable` (an absolute path, links resolved) lies
/// below `buildDir`, the build tree the program was compiled in; else
/// `installed`, also when that tree is gone.
DataPlaces dataPlacesFor(const wxString& executable, const wxString& buildDir);

/// The places of the running program: its executable against its build tree.
DataPlaces runningProgramDataPlaces();

/// Finds a file or directory of the data directory ("data/listUsb", "locale"):
/// the working directory, its parent, <install prefix>/share/quillon, then the
/// toolkit's data directory; an installed program (`places`) skips the first
/// two. The first that exists is returned as composed; when none does, the
/// user is told and the result is empty. A listing script (or the awk file
/// the scripts share) in the working directory or its parent counts only when
/// it, and every folder from there down to it, is owned by root or this user
/// and writable by nobody else: a copy planted in a shared folder is passed
/// over for the next place.
wxString locateDataFile(const wxString& name, DataPlaces places);

/// The same for the running program's places.
wxString locateDataFile(const wxString& name);

#endif
