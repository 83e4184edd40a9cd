#include "app/StartupPreload.h"

#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <system_error>
#include <wx/language.h>
#include <wx/uilocale.h>

namespace {

/// The theme draws the radio buttons' marks from SVG images: reading one
/// here loads the image library's SVG reader, a large library of its own.
void loadSvgReader()
{
    static const char image[] = "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (!loader)
        return;
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image), sizeof image - 1, nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
}

} // namespace

StartupPreload::StartupPreload()
{
    try {
        loader = std::thread([] {
            // First, while the toolkit loads no libraries of its own yet.
            loadSvgReader();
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
