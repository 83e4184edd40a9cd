#include "installer/wim/WimLibrary.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <libxml/xmlerror.h>
#include <wimlib.h>

#include <mutex>

namespace {

// libxml2 (which wimlib parses a WIM's XML data with) would print a damaged
// document's bytes raw; wimlib's own failure code says enough.
extern "C" void ignoreXmlError(void*, const char*, ...) {}

} // namespace

void wimLibrary::start()
{
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
        // Our messages carry wimlib's error strings; its own printing would break the output lines.
        wimlib_set_print_errors(false);
        result = wimlib_global_init(WIMLIB_INIT_FLAG_DEFAULT_CASE_INSENSITIVE);
    });
    if (result != 0)
        fail(ExitCode::Internal, fill(tr("Cannot start wimlib: {reason}."), {{"reason", errorText(result)}}));
}

namespace {

/// Our words for the failures a read, split, export or extraction meets:
/// wimlib's own texts are English only.
const char* knownErrorText(int code)
{
    switch (code) {
    case WIMLIB_ERR_DECOMPRESSION:
        // TRANSLATORS: this and the next phrases are the {reason} of messages such as "Cannot open the WIM {file}:
        // {reason}."; "it" is the WIM file.
        return tr("it holds data that cannot be decompressed");
    case WIMLIB_ERR_IMAGE_COUNT: return tr("its header, XML data and images disagree on how many images it holds");
    case WIMLIB_ERR_INTEGRITY: return tr("it is damaged (its integrity check failed)");
    case WIMLIB_ERR_INVALID_CHUNK_SIZE: return tr("its compression chunk size is unknown");
    case WIMLIB_ERR_INVALID_COMPRESSION_TYPE: return tr("its compression type is unknown");
    case WIMLIB_ERR_INVALID_HEADER: return tr("its header is damaged");
    case WIMLIB_ERR_INVALID_IMAGE: return tr("it has no image of that number");
    case WIMLIB_ERR_INVALID_INTEGRITY_TABLE: return tr("its integrity table is damaged");
    case WIMLIB_ERR_INVALID_LOOKUP_TABLE_ENTRY: return tr("an entry of its lookup table is damaged");
    case WIMLIB_ERR_INVALID_METADATA_RESOURCE: return tr("the metadata of an image is damaged");
    case WIMLIB_ERR_INVALID_PART_NUMBER: return tr("its part number or part count is wrong");
    case WIMLIB_ERR_INVALID_RESOURCE_HASH: return tr("some of its data is damaged (a checksum does not match)");
    case WIMLIB_ERR_IS_SPLIT_WIM: return tr("it is one part of a split WIM");
    case WIMLIB_ERR_METADATA_NOT_FOUND: return tr("it holds no image metadata");
    case WIMLIB_ERR_MKDIR: return tr("a folder cannot be made");
    case WIMLIB_ERR_NOMEM: return tr("out of memory");
    case WIMLIB_ERR_NOT_A_REGULAR_FILE: return tr("the path asked for is not a file");
    case WIMLIB_ERR_NOT_A_WIM_FILE: return tr("it is not a WIM file");
    case WIMLIB_ERR_OPEN: return tr("a file cannot be opened");
    case WIMLIB_ERR_PATH_DOES_NOT_EXIST: return tr("the path asked for is not in the image");
    case WIMLIB_ERR_READ: return tr("reading failed");
    case WIMLIB_ERR_RENAME: return tr("a file cannot be renamed");
    case WIMLIB_ERR_RESOURCE_NOT_FOUND: return tr("data it needs is missing");
    case WIMLIB_ERR_RESOURCE_ORDER: return tr("its parts lie in an unexpected order");
    case WIMLIB_ERR_SPLIT_INVALID: return tr("it is part of a damaged split WIM");
    case WIMLIB_ERR_STAT: return tr("a file cannot be examined");
    case WIMLIB_ERR_UNEXPECTED_END_OF_FILE: return tr("it ends early");
    case WIMLIB_ERR_UNKNOWN_VERSION: return tr("its version is unknown");
    case WIMLIB_ERR_UNSUPPORTED: return tr("wimlib does not support this");
    case WIMLIB_ERR_WIM_IS_ENCRYPTED: return tr("it is encrypted");
    case WIMLIB_ERR_WIM_IS_INCOMPLETE: return tr("it is incomplete");
    case WIMLIB_ERR_WRITE: return tr("writing failed");
    case WIMLIB_ERR_XML: return tr("its XML data is damaged");
    default: return nullptr;
    }
}

} // namespace

std::string wimLibrary::errorText(int code)
{
    if (const char* known = knownErrorText(code))
        return known;
    const char* text = wimlib_get_error_string(wimlib_error_code(code));
    // TRANSLATORS: a rarer wimlib failure; {text} is wimlib's own English words.
    return fill(tr("wimlib error {code} ({text})"), {{"code", std::to_string(code)}, {"text", text ? text : "?"}});
}
