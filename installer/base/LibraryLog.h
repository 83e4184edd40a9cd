#ifndef QUILLON_INSTALLER_BASE_LIBRARYLOG_H
#define QUILLON_INSTALLER_BASE_LIBRARYLOG_H

#include <cstddef>
#include <string>

/// Catches what libraries print on standard error (libudfread and libxml2
/// write there directly) while an object lives, so their words never reach
/// our output raw: a complaint becomes part of one of our own messages.
/// Scopes nest: an inner one shares the outer one's buffer.
class LibraryLog {
public:
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    /// True when something was printed since the last `take()`.
    bool any() const;
    /// What was printed since the last `take()` (at most about 64 KiB, as
    /// printed: pass it through `oneLine` before showing it), and forgets it.
    std::string take();

    /// `text` as one line of at most `limit` printable ASCII characters.
    static std::string oneLine(const std::string& text, std::size_t limit = 200);
};

#endif
