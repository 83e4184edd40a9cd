#include "installer/TempDirectory.h"

#include "installer/InstallerError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

std::string TempDirectory::base()
{
    const char* env = std::getenv("TMPDIR");
    return env && *env ? env : "/tmp";
}

TempDirectory::TempDirectory()
{
    std::string pattern = base() + "/quillon.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw InstallerError(ExitCode::Internal,
                             "cannot make a temporary folder in " + base() + ": " + std::strerror(errno));
    dir = buffer.data();
}

namespace {
int removeOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
} // namespace

TempDirectory::~TempDirectory()
{
    if (!dir.empty())
        nftw(dir.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::uint64_t TempDirectory::freeBytes() const
{
    struct statvfs info {};
    if (statvfs(dir.c_str(), &info) != 0)
        return 0;
    return std::uint64_t(info.f_bavail) * info.f_frsize;
}
