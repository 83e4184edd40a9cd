#include "app/StartupPreload.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <system_error>
#include <wx/language.h>
#include <wx/uilocale.h>

namespace {

/// The theme draws the radio buttons' marks from SVG images, through the
/// image library's SVG reader and the large library behind it. Only the
/// library is loaded here: making an image would register object types on
/// this thread, and the type system deadlocks when a type is registered here
/// while the toolkit initialises a class that needs it.
void loadSvgLibrary()
{
    // Kept for the program's life: the image library's reader takes it from here.
    static void* const library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    (void)library;
}

} // namespace

StartupPreload::StartupPreload()
{
    try {
        loader = std::thread([] {
            // First, while the toolkit loads no libraries of its own yet.
            loadSvgLibrary();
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
