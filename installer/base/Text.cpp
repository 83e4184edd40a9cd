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

/// Characters of a UTF-8 text (its code points).
std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xc0) != 0x80;
    return count;
}

} // namespace

std::string rows(const std::vector<Row>& facts)
{
    std::size_t width = 0;
    for (const Row& row : facts)
        width = std::max(width, characters(row.label));
    std::string out;
    for (const Row& row : facts) {
        std::string pad(width + 2 - characters(row.label), ' ');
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
    return std::to_string(rounding == Rounding::Up ? (bytes + mib - 1) / mib : bytes / mib) + " MiB";
}

} // namespace text
