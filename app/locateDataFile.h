#ifndef QUILLON_APP_LOCATEDATAFILE_H
#define QUILLON_APP_LOCATEDATAFILE_H

#include <wx/string.h>

/// Finds a file or directory of the data directory ("data/listUsb", "locale"):
/// the working directory, its parent, <install prefix>/share/quillon, then the
/// toolkit's data directory. The first that exists is returned as composed;
/// when none does, the user is told and the result is empty. A listing
/// script (or the awk file the scripts share) in the working directory or
/// its parent counts only when it, and every folder from there down to it,
/// is owned by root or this user and writable by nobody else: a copy planted
/// in a shared folder is passed over for the next place.
wxString locateDataFile(const wxString& name);

#endif
