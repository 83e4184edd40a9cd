#include "installer/Copier.h"

#include "installer/Cancellation.h"
#include "installer/DiskIo.h"
#include "installer/InstallerError.h"
#include "installer/Progress.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::string lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

Copier::Copier(Fat32Writer& fatWriter, int targetFd, Progress* reporter)
    : writer(fatWriter), fd(targetFd), progress(reporter)
{
    folders[""] = {writer.root(), ""};
}

Fat32Writer::Dir Copier::directory(const std::string& path)
{
    std::string key = lower(path);
    auto found = folders.find(key);
    if (found != folders.end())
        return found->second.handle;
    auto [parentPath, name] = splitPath(path);
    Fat32Writer::Dir parent = directory(parentPath);
    std::string stored = folders[lower(parentPath)].stored;
    stored = stored.empty() ? name : stored + "/" + name;
    Fat32Writer::Dir handle = writer.makeDirectory(parent, name);
    folders[key] = {handle, stored};
    CopiedEntry entry;
    entry.path = stored;
    entry.isDirectory = true;
    entries.push_back(entry);
    return handle;
}

std::string Copier::storedPath(const std::string& path)
{
    auto [parentPath, name] = splitPath(path);
    directory(parentPath);
    const std::string& parent = folders[lower(parentPath)].stored;
    return parent.empty() ? name : parent + "/" + name;
}

void Copier::begin(const std::string& targetPath, std::uint64_t size)
{
    auto [parentPath, name] = splitPath(targetPath);
    Fat32Writer::Dir parent = directory(parentPath);
    writer.beginFile(parent, name, size);
    CopiedEntry entry;
    entry.path = storedPath(targetPath);
    entry.size = size;
    entries.push_back(entry);
    hash = Hash();
}

void Copier::put(const void* data, std::size_t length)
{
    writer.write(data, length);
    hash.update(data, length);
    sinceSync += length;
    if (sinceSync >= syncInterval) {
        // Direct writes bypass the page cache, so what was written is on the stick.
        if (writer.writesDirect())
            sinceSync = 0;
        else
            sync();
    }
    if (progress)
        progress->advance(length);
}

void Copier::end()
{
    writer.endFile();
    entries.back().hash = hash.digest();
    cancellation::throwIfCancelled();
}

void Copier::sync()
{
    if (sinceSync == 0)
        return;
    writer.flush();
    while (fdatasync(fd) != 0) {
        if (errno != EINTR)
            throw InstallerError(ExitCode::WriteError,
                                 std::string("Cannot flush the target: ") + std::strerror(errno) + ".");
    }
    sinceSync = 0;
}

void Copier::copy(const UdfSource& source, const UdfSource::Entry& file)
{
    begin(file.path, file.size);
    source.read(file, [this](const void* data, std::size_t length) {
        cancellation::throwIfCancelled();
        put(data, length);
    });
    end();
}

void Copier::copyFile(const std::string& localPath, const std::string& targetPath)
{
    int in = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw InstallerError(ExitCode::Internal, "Cannot open " + localPath + ": " + std::strerror(errno) + ".");
    diskio::OwnedFd closer(in);
    off_t size = lseek(in, 0, SEEK_END);
    if (size < 0 || lseek(in, 0, SEEK_SET) != 0)
        throw InstallerError(ExitCode::Internal, "Cannot read " + localPath + ": " + std::strerror(errno) + ".");
    begin(targetPath, std::uint64_t(size));
    const std::size_t blockSize = 1 << 20;
    void* raw = nullptr;
    if (posix_memalign(&raw, 4096, blockSize) != 0)
        throw InstallerError(ExitCode::Internal, "Out of memory.");
    std::unique_ptr<void, decltype(&std::free)> buffer(raw, &std::free);
    std::uint64_t left = std::uint64_t(size);
    while (left) {
        cancellation::throwIfCancelled();
        ssize_t n = read(in, buffer.get(), std::size_t(std::min<std::uint64_t>(left, blockSize)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw InstallerError(ExitCode::Internal, "Cannot read " + localPath + ": " +
                                                         (n == 0 ? "it is shorter than it was" : std::strerror(errno)) +
                                                         ".");
        put(buffer.get(), std::size_t(n));
        left -= std::uint64_t(n);
    }
    end();
}

void Copier::writeFile(const std::string& targetPath, std::uint64_t size, const std::function<void(const Sink&)>& fill)
{
    begin(targetPath, size);
    fill([this](const void* data, std::size_t length) { put(data, length); });
    end();
}

void Copier::addFile(const std::string& targetPath, const std::string& content)
{
    begin(targetPath, content.size());
    if (!content.empty())
        put(content.data(), content.size());
    end();
}
