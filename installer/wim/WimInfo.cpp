/*
 * Turns the header and XML document of a WIM into a WimInfo. The header comes first: fromHeader
 * checks the magic and records where the XML lies and how long it is, and parseXml then accepts
 * only a document of exactly that length. The XML helpers pass null nodes along, so a missing
 * element ends as an empty string or 0 instead of an error. Only a bad magic, an implausible or
 * short XML resource, or XML without a WIM root makes the read fail.
 */
#include "installer/wim/WimInfo.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace {

// Offsets in the 208-byte header (the WIM format as Microsoft and wimlib document it).
constexpr std::size_t versionAt = 0x0c, flagsAt = 0x10, partAt = 0x28, totalPartsAt = 0x2a, xmlAt = 0x48,
                      bootIndexAt = 0x78;
constexpr std::uint32_t solidVersion = 0xe00;
constexpr std::uint32_t lzmsFlag = 0x80000;
// The XML of a real medium is a few hundred KiB at most.
constexpr std::uint64_t xmlLimit = 64ull << 20;

// Little-endian, so the bytes 00 0E 00 00 give 0xE00. The cast through unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the higher bytes. `width` is at most 8, and the
// caller has checked that the bytes exist.
std::uint64_t little(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string textOf(xmlNode* node)
{
    if (!node)
        return {};
    // libxml2 hands over a copy that must be released with xmlFree; the pointer does so on every
    // way out.
    std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
    std::string text = content ? reinterpret_cast<const char*>(content.get()) : "";
    // Outside text: keep it to one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    // Indentation and line breaks are spaces by now, so "\n  Pro\n" becomes "Pro", and text of
    // nothing but blanks becomes empty.
    auto first = text.find_first_not_of(' ');
    auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Returns the first match among the direct children only. A null parent gives null, which lets
// path() walk on after a missing step.
xmlNode* child(xmlNode* parent, const char* name)
{
    if (!parent)
        return nullptr;
    for (xmlNode* node = parent->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0)
            return node;
    return nullptr;
}

xmlNode* path(xmlNode* node, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        node = child(node, name);
    return node;
}

long long number(xmlNode* node)
{
    std::string text = textOf(node);
    if (text.empty())
        return 0;
    try {
        // TOTALBYTES and the version numbers are decimal; some tools write hex ("0x...").
        return std::stoll(text, nullptr, text.rfind("0x", 0) == 0 ? 16 : 10);
    } catch (const std::exception&) {
        // Text that is no number, or too large for a long long, counts as 0, just like a missing
        // element.
        return 0;
    }
}

} // namespace

bool WimInfo::solid() const { return version == solidVersion || (flags & lzmsFlag) != 0; }

std::string WimInfo::architectureName(int code)
{
    switch (code) {
    case 0: return "x86";
    case 5: return "arm";
    case 6: return "ia64";
    case 9: return "amd64";
    case 12: return "arm64";
    default: return "";
    }
}

WimInfo WimInfo::fromHeader(const std::string& name, const std::string& header)
{
    // The length is checked before any field is read, so a file shorter than a header is reported
    // as no WIM. The explicit length 8 keeps the zero bytes of the magic in the comparison.
    if (header.size() < headerBytes || header.compare(0, 8, std::string("MSWIM\0\0\0", 8)) != 0)
        fail(ExitCode::BadSource, fill(tr("{file} is not a WIM file (no MSWIM header)."), {{"file", name}}));
    WimInfo info;
    info.version = std::uint32_t(little(header, versionAt, 4));
    info.flags = std::uint32_t(little(header, flagsAt, 4));
    info.partNumber = int(little(header, partAt, 2));
    info.totalParts = int(little(header, totalPartsAt, 2));
    info.bootIndex = int(little(header, bootIndexAt, 4));
    // A resource header: 7 bytes of stored size, a flags byte, the offset, the original size.
    info.xmlBytes = little(header, xmlAt, 7);
    info.xmlOffset = little(header, xmlAt + 8, 8);
    // Two bytes are the least that can hold the byte-order mark. The upper bound limits what
    // read() asks for next and keeps the size within the int that parseXml passes to libxml2.
    if (info.xmlBytes < 2 || info.xmlBytes > xmlLimit)
        fail(ExitCode::BadSource, fill(tr("{file} has no readable XML data ({size} bytes)."),
                                       {{"file", name}, {"size", std::to_string(info.xmlBytes)}}));
    return info;
}

void WimInfo::parseXml(const std::string& name, const std::string& xml)
{
    // A reader may return fewer bytes than asked for at the end of a file, which shows here.
    if (xml.size() != xmlBytes)
        fail(ExitCode::BadSource, fill(tr("{file} ends before its XML data."), {{"file", name}}));
    // UTF-16LE with a byte-order mark; libxml2 reads the mark itself.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "WIM") != 0)
        fail(ExitCode::BadSource, fill(tr("{file} has XML data that cannot be read."), {{"file", name}}));
    totalBytes = std::uint64_t(number(child(root, "TOTALBYTES")));
    // Images are appended in document order to what the list already holds, so parse once per
    // object.
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), "IMAGE") != 0)
            continue;
        Image image;
        std::unique_ptr<xmlChar, void (*)(void*)> index(xmlGetProp(node, BAD_CAST "INDEX"), xmlFree);
        // Without an INDEX attribute the position counts: the third image gets 3.
        image.index = index ? std::atoi(reinterpret_cast<const char*>(index.get())) : int(images.size() + 1);
        image.name = textOf(child(node, "NAME"));
        image.displayName = textOf(child(node, "DISPLAYNAME"));
        if (image.displayName.empty())
            image.displayName = image.name;
        xmlNode* windows = child(node, "WINDOWS");
        image.editionId = textOf(child(windows, "EDITIONID"));
        image.installationType = textOf(child(windows, "INSTALLATIONTYPE"));
        // ARCH is tested for presence because number() turns a missing element into 0, which is
        // the code for x86.
        if (xmlNode* arch = child(windows, "ARCH"))
            image.architecture = architectureName(int(number(arch)));
        image.major = int(number(path(windows, {"VERSION", "MAJOR"})));
        image.minor = int(number(path(windows, {"VERSION", "MINOR"})));
        image.build = int(number(path(windows, {"VERSION", "BUILD"})));
        image.spBuild = int(number(path(windows, {"VERSION", "SPBUILD"})));
        image.defaultLanguage = textOf(path(windows, {"LANGUAGES", "DEFAULT"}));
        images.push_back(image);
    }
}
