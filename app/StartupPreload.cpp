#include "app/StartupPreload.h"

#include <fontconfig/fontconfig.h>
#include <system_error>
#include <wx/language.h>
#include <wx/uilocale.h>

StartupPreload::StartupPreload()
{
    try {
        loader = std::thread([] {
            // The toolkit's text layout starts the same load on its own
            // thread and then waits for it; a second caller finds it done.
            FcInit();
            // Nothing reads the table before the locale is set up, which
            // waits for this thread first.
            wxUILocale::GetLanguageInfo(wxLANGUAGE_ENGLISH);
        });
    } catch (const std::system_error&) {
    }
}

void StartupPreload::wait()
{
    if (loader.joinable())
        loader.join();
}

StartupPreload::~StartupPreload()
{
    wait();
}
