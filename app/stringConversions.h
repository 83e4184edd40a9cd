#ifndef QUILLON_APP_STRINGCONVERSIONS_H
#define QUILLON_APP_STRINGCONVERSIONS_H

#include <string>
#include <wx/string.h>

/// Byte string to display string by UTF-8; each byte that is not part of a
/// well-formed sequence becomes U+FFFD, the rest is kept.
wxString fromUtf8(const std::string& bytes);

/// Display string to byte string by UTF-8.
std::string toUtf8(const wxString& text);

/// Display string to byte string in the file-name encoding. Returns false,
/// leaving `bytes` empty, when the text cannot be expressed in it.
bool toFileName(const wxString& path, std::string& bytes);

/// Integer in plain decimal: a minus sign for negative values, no grouping.
wxString decimal(long value);

#endif
