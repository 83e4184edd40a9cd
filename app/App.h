#ifndef QUILLON_APP_APP_H
#define QUILLON_APP_APP_H

#include "app/StartupPreload.h"

#include <wx/app.h>
#include <wx/intl.h>

class MainFrame;

/// The application object: translations, the main window, and the two places
/// where errors are reported (initialisation and the main loop).
class App : public wxApp {
public:
    ~App() override;
    bool OnInit() override;
    int OnRun() override;

private:
    // Made first, so its loads run while the toolkit initialises.
    StartupPreload preload;
    wxLocale locale;
    MainFrame* mainFrame = nullptr;
};

#endif
