/*
 * Starts wimlib once for the whole process and turns its numeric error codes into text for
 * messages. The result of the one start is kept, so after a failure each later call throws again.
 */
#include "installer/WimLibrary.h"

#include "installer/InstallerError.h"

#include <wimlib.h>

#include <mutex>

void wimLibrary::start()
{
    static std::once_flag once;
    static int result = 0;
    // wimlib_global_init does nothing the second time, so the splitter's own start agrees.
    std::call_once(once, [] { result = wimlib_global_init(WIMLIB_INIT_FLAG_DEFAULT_CASE_INSENSITIVE); });
    if (result != 0)
        throw InstallerError(ExitCode::Internal, "cannot start wimlib: " + errorText(result));
}

std::string wimLibrary::errorText(int code)
{
    const char* text = wimlib_get_error_string(wimlib_error_code(code));
    return text ? text : "wimlib error " + std::to_string(code);
}
