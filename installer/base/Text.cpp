/*
 * Turns paths, sizes and labelled facts into text for display, keeping no state between calls. The
 * path helpers split at the last slash and use the empty string for the root. formatBytes() words
 * small counts itself and hands larger ones to formatSize(). rows() measures its labels through
 * columns() and wide(), which decode UTF-8 by hand, so the alignment does not depend on the
 * locale.
 */
#include "installer/base/Text.h"

#include <algorithm>
#include "installer/base/Translation.h"

#include <cstdio>

namespace text {

std::string parentOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

std::string shownPath(const std::string& path) { return path.empty() ? "/" : path; }

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string printable(const std::string& text)
{
    std::string out;
    for (const char byte : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the test
        // against 0x20, so they would be escaped instead of kept.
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

std::string formatSize(double bytes)
{
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = bytes / 1024;
    int unit = 0;
    // Stops at the last unit, so larger values just grow in TiB. 357040128 bytes start as 348672
    // KiB and become 340.5 MiB after one step.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return buffer;
}

std::string formatBytes(std::uint64_t bytes)
{
    if (bytes >= 1024)
        return formatSize(double(bytes));
    // TRANSLATORS: a size below 1 KiB; {count} is 0 to 1023.
    return fill(tr("{count} bytes"), {{"count", std::to_string(bytes)}});
}

namespace {

/// Whether a code point takes two terminal columns (East Asian wide and
/// full-width: Hangul, CJK, kana, full-width forms).
bool wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) ||
           (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
           (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x20000 && c <= 0x3fffd);
}

/// Terminal columns of a UTF-8 text: one per code point, two for wide ones.
std::size_t columns(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        // The mask strips the length bits of the lead byte: for three bytes, 0x7f >> 3 keeps the
        // low four. E4 B8 AD thus decodes to 0x4e2d, which is wide.
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        // The second bound keeps a sequence cut off at the end of the text from reading past it.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        count += wide(c) ? 2 : 1;
        i += length;
    }
    return count;
}

} // namespace

std::string rows(const std::vector<Row>& facts)
{
    std::size_t width = 0;
    for (const Row& row : facts)
        width = std::max(width, columns(row.label));
    std::string out;
    for (const Row& row : facts) {
        // Cannot wrap below zero, as width is the largest label. Labels of 4 and 6 columns get 4
        // and 2 spaces.
        std::string pad(width + 2 - columns(row.label), ' ');
        std::string first = row.label + pad;
        for (std::size_t i = 0; i < row.values.size(); ++i)
            out += (i == 0 ? first : std::string(width + 2, ' ')) + row.values[i] + "\n";
        if (row.values.empty())
            out += row.label + "\n";
    }
    return out;
}

std::string mebibytes(std::uint64_t bytes, Rounding rounding)
{
    const std::uint64_t mib = 1024 * 1024;
    // 1572864 bytes, one and a half MiB, give 1 rounded down and 2 rounded up.
    return std::to_string(rounding == Rounding::Up ? (bytes + mib - 1) / mib : bytes / mib) + " MiB";
}

} // namespace text
