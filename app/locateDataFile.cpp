#include "app/locateDataFile.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

namespace {

bool exists(const wxString& path)
{
    return wxFileExists(path) || wxDirExists(path);
}

} // namespace

wxString locateDataFile(const wxString& name)
{
    const wxString inWorkingDir = wxGetCwd() + "/" + name;
    if (exists(inWorkingDir))
        return inWorkingDir;

    const wxString inParent = "../" + name;
    if (exists(inParent))
        return inParent;

    // Asked only now: the standard paths read /proc to find the prefix.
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
