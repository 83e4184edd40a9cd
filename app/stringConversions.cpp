#include "app/stringConversions.h"

#include <wx/strconv.h>

wxString fromUtf8(const std::string& bytes)
{
    return wxString::FromUTF8(bytes.data(), bytes.size());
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
