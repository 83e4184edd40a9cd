#ifndef QUILLON_APP_LOCATEDATAFILE_H
#define QUILLON_APP_LOCATEDATAFILE_H

#include <wx/string.h>

/// Finds a file or directory of the data directory ("data/listUsb", "locale"):
/// the working directory, its parent, <install prefix>/share/quillon, then the
/// toolkit's data directory. The first that exists is returned as composed;
/// when none does, the user is told and the result is empty.
wxString locateDataFile(const wxString& name);

#endif
