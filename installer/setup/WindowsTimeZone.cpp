#include "installer/setup/WindowsTimeZone.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

[[noreturn]] void refuse(const char* pattern, const std::string& zone)
{
    fail(ExitCode::Usage, fill(pattern, {{"zone", text::printable(zone)}}));
}

std::u16string utf16(const std::string& text)
{
    std::vector<UChar> buffer(text.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(buffer.data(), int32_t(buffer.size()), &length, text.data(), int32_t(text.size()), &status);
    return U_SUCCESS(status) ? std::u16string(buffer.begin(), buffer.begin() + length) : std::u16string();
}

std::string utf8(const UChar* text, int32_t length)
{
    std::vector<char> buffer(std::size_t(length) * 3 + 1);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(buffer.data(), int32_t(buffer.size()), &written, text, length, &status);
    return U_SUCCESS(status) ? std::string(buffer.data(), std::size_t(written)) : std::string();
}

} // namespace

namespace windowstimezone {

std::string fromIana(const std::string& zone)
{
    std::u16string id = utf16(zone);
    UChar canonical[128];
    UBool isSystemZone = false;
    UErrorCode status = U_ZERO_ERROR;
    if (id.empty() || ucal_getCanonicalTimeZoneID(id.data(), int32_t(id.size()),
                                                  canonical, 128, &isSystemZone, &status) <= 0 ||
        U_FAILURE(status) || !isSystemZone)
        refuse(tr("--time-zone needs a time zone name such as Europe/Berlin, not '{zone}'."), zone);
    UChar windows[128];
    status = U_ZERO_ERROR;
    int32_t length = ucal_getWindowsTimeZoneID(id.data(), int32_t(id.size()), windows,
                                               128, &status);
    if (U_FAILURE(status) || length <= 0)
        refuse(tr("--time-zone: Windows has no time zone for {zone}; choose a neighbouring one."), zone);
    return utf8(windows, length);
}

} // namespace windowstimezone
