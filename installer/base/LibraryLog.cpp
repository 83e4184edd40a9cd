#include "installer/base/LibraryLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_SANITIZED 1
#endif
#endif
#ifdef QUILLON_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

int depth = 0;
int savedStderr = -1;
// Made once and kept: scopes come and go around every library call.
int buffer = -1;

void clear()
{
    // fd 2 shares the buffer's offset: back to 0, or the next complaint lands after a hole.
    if (ftruncate(buffer, 0) == 0)
        lseek(buffer, 0, SEEK_SET);
}

} // namespace

LibraryLog::LibraryLog()
{
    if (depth++ > 0)
        return;
    std::fflush(stderr);
    if (buffer < 0) {
        buffer = memfd_create("quillon-library-log", MFD_CLOEXEC);
#ifdef QUILLON_SANITIZED
        // A sanitizer's report while a library is watched must still reach the real standard error.
        static int reportFd = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (reportFd >= 0)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reportFd)));
#endif
    }
    if (buffer < 0)
        return; // nothing to catch with: the output stays as it is, not worth failing for
    clear();
    savedStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (savedStderr >= 0 && dup2(buffer, 2) < 0) {
        close(savedStderr);
        savedStderr = -1;
    }
}

LibraryLog::~LibraryLog()
{
    if (--depth > 0 || savedStderr < 0)
        return;
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    savedStderr = -1;
}

bool LibraryLog::any() const
{
    struct stat info {};
    return savedStderr >= 0 && fstat(buffer, &info) == 0 && info.st_size > 0;
}

std::string LibraryLog::take()
{
    if (!any())
        return "";
    std::fflush(stderr);
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        ssize_t n = pread(buffer, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 65536)
            break;
        text.append(chunk, std::size_t(n));
        at += n;
    }
    clear();
    return text;
}

std::string LibraryLog::oneLine(const std::string& text, std::size_t limit)
{
    std::string line;
    bool space = false;
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            space = !line.empty();
            continue;
        }
        if (space && c != ' ')
            line += ' ';
        space = false;
        line += char(c);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > limit)
        line.replace(limit - 3, std::string::npos, "...");
    return line;
}
