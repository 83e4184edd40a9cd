#include "installer/wim/WimLibrary.h"

#include "installer/base/InstallerError.h"

#include <libxml/xmlerror.h>
#include <wimlib.h>

#include <mutex>

namespace {

// libxml2 (which wimlib parses a WIM's XML data with) would print a damaged
// document's bytes raw; wimlib's own failure code says enough.
extern "C" void ignoreXmlError(void*, const char*, ...) {}

} // namespace

void wimLibrary::start()
{
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
        // Our messages carry wimlib's error strings; its own printing would break the output lines.
        wimlib_set_print_errors(false);
        result = wimlib_global_init(WIMLIB_INIT_FLAG_DEFAULT_CASE_INSENSITIVE);
    });
    if (result != 0)
        throw InstallerError(ExitCode::Internal, "cannot start wimlib: " + errorText(result));
}

std::string wimLibrary::errorText(int code)
{
    const char* text = wimlib_get_error_string(wimlib_error_code(code));
    return text ? text : "wimlib error " + std::to_string(code);
}
