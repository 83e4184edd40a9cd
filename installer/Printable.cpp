/*
 * Escapes control characters byte by byte, so the result is never shorter than the input.
 */
#include "installer/Printable.h"

#include <cstdio>

std::string printable(const std::string& text)
{
    std::string out;
    for (const char byte : text) {
        // Where char is signed, UTF-8 bytes would be negative and fail the 0x20 test.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code != 0x7f) {
            out += byte;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            out += escape;
        }
    }
    return out;
}
