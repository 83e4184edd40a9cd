#include "app/App.h"

#include "app/CatalogFolders.h"
#include "app/addCatalogs.h"
#include "app/locateDataFile.h"
#include "app/stringConversions.h"
#include "gui/MainFrame.h"
#include "gui/MainPanel.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

App::~App() = default;

bool App::OnInit()
{
    // The base OnInit is not called: the program has no command-line options.
    preload.wait();
    wxInitAllImageHandlers();
    const wxString catalogFolder = locateDataFile("locale");
    wxLocale::AddCatalogLookupPathPrefix(catalogFolder);
    {
        // A language whose system locale is not generated still gets its
        // catalogs; the toolkit's warning box about it would come at every
        // start.
        wxLogNull noLog;
        // The toolkit's catalog is added below, once the quicker loader is
        // in place, as wxLOCALE_LOAD_DEFAULT would add it here.
        locale.Init(wxLANGUAGE_DEFAULT, 0);
        if (wxTranslations* translations = wxTranslations::Get()) {
            translations->SetLoader(new CatalogFolders(catalogFolder));
            translations->AddStdCatalog();
        }
    }
    // The toolkit's catalog has been searched already.
    if (wxTranslations* translations = wxTranslations::Get())
        addCatalogs(*translations, true);

    try {
        // The listings run while the windows are built.
        MainPanel::startFirstDiscovery();
        const wxString title = _("Quillon");
        MainFrame* frame = new MainFrame(title, wxDefaultPosition, wxSize(400, 500), wxDEFAULT_FRAME_STYLE);
        mainFrame = frame;
        // Placed whole on the screen: a window manager that puts a new window
        // under the pointer may push a tall one past the bottom edge.
        frame->Centre();
        mainFrame->Show(true);
        return true;
    } catch (const std::exception& error) {
        wxMessageBox(_("Error : ") + fromUtf8(error.what()), _("Error..."), wxOK | wxICON_ERROR);
        std::exit(1);
    }
}

int App::OnRun()
{
    wxString message;
    try {
        return wxAppBase::OnRun();
    } catch (const std::exception& error) {
        message = fromUtf8(error.what());
    } catch (int value) {
        message = "Error \"" + decimal(value) + "\" has occured !";
    } catch (const wxString& text) {
        message = text;
    } catch (...) {
        message = _("Unknown error as occured !");
    }
    const wxScopedCharBuffer bytes = message.mb_str(wxConvWhateverWorks);
    std::fprintf(stderr, "%s\n", bytes.data());
    std::fflush(stderr);
    wxMessageBox(_("Fatal error : ") + "\n" + message, _("Error..."), wxOK | wxICON_ERROR, mainFrame);
    return 1;
}
