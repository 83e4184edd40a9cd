// FAT name conversion on arbitrary bytes: UTF-8 and UTF-16 both ways, the
// checks, the case key and the short names and aliases of one folder.
#include "installer/fat/Fat32Names.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace fat32names;

namespace {

void checkName(const std::string& name, ShortNameTable& folder)
{
    std::u16string utf16;
    if (!toUtf16(name, utf16))
        return;
    if (toUtf8(utf16) != name)
        std::abort(); // valid UTF-8 comes back unchanged
    std::u16string checked;
    if (!whyInvalid(name, checked).empty())
        return;
    caseKey(checked);
    const Stored stored = classify(checked);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stored.shortName.data());
    displayShortName(bytes, stored.caseBits);
    checksum(bytes);
    if (stored.exact) {
        folder.take(stored.shortName);
        return;
    }
    const ShortName alias = folder.alias(checked);
    if (folder.take(alias))
        std::abort(); // an alias handed out is taken already
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Names of one folder, separated by '/' (which no name can hold).
    const std::string input(reinterpret_cast<const char*>(data), size);
    ShortNameTable folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('/', start);
        checkName(input.substr(start, end == std::string::npos ? std::string::npos : end - start), folder);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // And the same bytes read as UTF-16.
    std::u16string utf16(size / 2, u'\0');
    for (std::size_t i = 0; i < utf16.size(); ++i)
        utf16[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    std::u16string back;
    if (!toUtf16(toUtf8(utf16), back))
        std::abort(); // what toUtf8 writes is valid UTF-8
    return 0;
}
