#include "process/ProgressLine.h"

#include "app/stringConversions.h"

#include <wx/string.h>

ProgressLine ProgressLine::classify(const std::string& line)
{
    ProgressLine result;
    if (line.empty())
        return result;

    if (line.back() == '%') {
        const wxString number = fromUtf8(line.substr(0, line.size() - 1));
        long value = 0;
        // ToLong stops at an embedded NUL and would take "4\0x" for 4; such a
        // text is not wholly one integer.
        if (number.find(wxUniChar(0)) != wxString::npos || !number.ToLong(&value, 10))
            return result;
        result.kind = Kind::Percentage;
        result.value = value > 99 ? 99 : value;
        return result;
    }

    result.kind = line == "pulse" ? Kind::Pulse : Kind::Text;
    return result;
}
