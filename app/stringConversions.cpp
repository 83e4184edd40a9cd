#include "app/stringConversions.h"

#include <wx/strconv.h>

namespace {

/// Length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes
/// there are not one (overlong forms, surrogates and values past U+10FFFF
/// included). Only the lead byte's own range decides the second byte.
std::size_t sequenceLength(const std::string& bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

wxString fromUtf8(const std::string& bytes)
{
    // The toolkit's own conversion gives an empty string for the whole text
    // when one byte is wrong; here only that byte is lost.
    wxString text;
    std::size_t start = 0, at = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length) {
            at += length;
            continue;
        }
        text += wxString::FromUTF8(bytes.data() + start, at - start);
        text += wxUniChar(0xFFFD);
        start = ++at;
    }
    text += wxString::FromUTF8(bytes.data() + start, at - start);
    return text;
}

std::string toUtf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

bool toFileName(const wxString& path, std::string& bytes)
{
    bytes.clear();
    const auto buffer = path.mb_str(*wxConvFileName);
    // A failed conversion gives an empty buffer for a non-empty text.
    if (!path.empty() && buffer.length() == 0)
        return false;
    bytes.assign(buffer.data(), buffer.length());
    return true;
}

wxString decimal(long value)
{
    return wxString::Format("%ld", value);
}
