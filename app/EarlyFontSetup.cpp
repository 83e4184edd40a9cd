#include "app/EarlyFontSetup.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

EarlyFontSetup::EarlyFontSetup()
{
    try {
        // The toolkit's text layout starts the same load on its own thread
        // and then waits for it; a second caller finds it done.
        loader = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

EarlyFontSetup::~EarlyFontSetup()
{
    if (loader.joinable())
        loader.join();
}
