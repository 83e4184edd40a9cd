#ifndef QUILLON_INSTALLER_BASE_TEXT_H
#define QUILLON_INSTALLER_BASE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

/// Paths ("/"-separated, relative) and texts as the installer shows them.
namespace text {

/// "sources" for "sources/install.wim"; "" for a name without a folder.
std::string parentOf(const std::string& path);
/// "install.wim" for "sources/install.wim".
std::string nameOf(const std::string& path);
/// `name` in `folder` ("" is the root).
std::string joinPath(const std::string& folder, const std::string& name);
/// "/" for the root (""), else the path itself.
std::string shownPath(const std::string& path);

/// ASCII letters in lower case, other bytes kept.
std::string lower(std::string text);

/// `text` (a user's argument, a file name) as a one-line message may show
/// it: control characters written as C escapes ("\n", "\t", "\x1b"), so a
/// line end or a terminal sequence in it cannot break the message, the
/// terminal or the GUI's line protocol. Other bytes are kept.
std::string printable(const std::string& text);

/// "512 KiB", "340.5 MiB", "4.2 GiB".
std::string formatSize(double bytes);

/// "512 bytes" below 1 KiB, else as formatSize.
std::string formatBytes(std::uint64_t bytes);

/// A labelled fact of a listing: the label, then one value a line.
struct Row {
    std::string label;
    std::vector<std::string> values;
};
/// The rows as aligned lines ("Label:   value"), the labels padded to the
/// longest (counted in terminal columns, so translated labels line up too,
/// Chinese and Japanese ones included).
std::string rows(const std::vector<Row>& facts);

enum class Rounding { Down, Up };
/// "1537 MiB", whole MiB rounded as asked.
std::string mebibytes(std::uint64_t bytes, Rounding rounding);

} // namespace text

#endif
