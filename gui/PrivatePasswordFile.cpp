#include "gui/PrivatePasswordFile.h"

#include "app/MyException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

/// The files alive, removed at exit too: confirming the cancel of a run ends
/// the program at once, with std::exit.
std::set<const PrivatePasswordFile*>& live()
{
    static std::set<const PrivatePasswordFile*> files;
    return files;
}

void removeFiles(const std::string& file, const std::string& folder)
{
    unlink(file.c_str());
    rmdir(folder.c_str());
}

void removeAllAtExit()
{
    for (const PrivatePasswordFile* file : live())
        removeFiles(file->path(), file->path().substr(0, file->path().rfind('/')));
}

[[noreturn]] void cannot(const std::string& what)
{
    raiseProgramError("Can't " + what + " for the password: " + std::strerror(errno));
}

void writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            cannot("write the file");
        done += std::size_t(n);
    }
}

} // namespace

std::string PrivatePasswordFile::parentFolder()
{
    // XDG_RUNTIME_DIR is a memory file system only its user may enter, so
    // the password never reaches a disk; trusted only when it is just that.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime && runtime[0] == '/' && lstat(runtime, &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == getuid() && (status.st_mode & 077) == 0)
        return runtime;
    return "/tmp";
}

PrivatePasswordFile::PrivatePasswordFile(const std::string& password)
{
    static std::once_flag registered;
    // The list is made first, so it is still there when the handler runs.
    std::call_once(registered, [] {
        live();
        std::atexit(removeAllAtExit);
    });

    std::string pattern = parentFolder() + "/quillon-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700: no one else can enter it.
    if (!mkdtemp(name.data()))
        cannot("make a private folder");
    folder = name.data();
    file = folder + "/password";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        rmdir(folder.c_str());
        errno = error;
        cannot("make the file");
    }
    try {
        writeAll(fd, password + "\n");
    } catch (...) {
        close(fd);
        removeFiles(file, folder);
        throw;
    }
    close(fd);
    live().insert(this);
}

PrivatePasswordFile::~PrivatePasswordFile()
{
    live().erase(this);
    removeFiles(file, folder);
}
