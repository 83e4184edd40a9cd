/*
 * Makes FAT32 images with mkfs.fat and examines them with fsck.fat and mtools, so that code under
 * test is judged by independent programs. The constructor creates and formats the file, then keeps
 * one descriptor open until destruction for pokeBytes, peekBytes and callers of fd(). The outside
 * tools open the file by its path instead, and byteOffset tells them where the volume begins.
 */
#include "FatImage.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

FatImage::FatImage(const std::string& path, std::uint64_t megabytes, std::uint64_t offsetSectors,
                   const std::string& mkfsOptions)
    : file(path), byteOffset(offsetSectors * 512)
{
    std::string sectors = std::to_string(offsetSectors);
    // The offset is added to the volume's size: 64 MiB at sector 2048 gives 67108864 + 1048576
    // bytes. mkfs.fat takes the offset in sectors, and -h records the same number as hidden
    // sectors.
    runCommand("truncate -s " + std::to_string((megabytes << 20) + byteOffset) + " " + shellQuote(path) + " && mkfs.fat -F 32 " +
               mkfsOptions + " --offset " + sectors + " -h " + sectors + " " + shellQuote(path) + " 2>&1");
    descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + path);
}

FatImage::~FatImage()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int FatImage::fsck(std::string& output) const
{
    int status = 0;
    if (byteOffset == 0) {
        output = runCommand("fsck.fat -n " + shellQuote(file) + " 2>&1", &status);
        return status;
    }
    // losetup prints the device it picked, with a newline that must go before the name is put into
    // the next commands.
    std::string loop = runCommand("losetup -r -f --show -o " + std::to_string(byteOffset) + " " + shellQuote(file));
    loop.erase(loop.find_last_not_of("\n") + 1);
    output = runCommand("fsck.fat -n " + loop + " 2>&1", &status);
    // Detached after the check, or each call would use up a loop device; status still holds the
    // result of fsck.fat.
    runCommand("losetup -d " + loop);
    return status;
}

std::string FatImage::mtoolsImage() const
{
    // mtools takes a byte offset after "@@", so one form serves volumes with and without an
    // offset.
    return shellQuote(file + "@@" + std::to_string(byteOffset));
}

std::vector<std::string> FatImage::mtoolsPaths() const
{
    std::string out = runCommand("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mdir -i " + mtoolsImage() + " -/ -b -a ::");
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        // Paths start with "::/"; other lines are dropped, and "::/dir/file" is kept as
        // "dir/file".
        if (line.rfind("::/", 0) != 0)
            continue;
        line.erase(0, 3);
        if (line.empty() || line == "./" || line == "../" || (line.size() >= 2 && line.compare(line.size() - 2, 2, "/.") == 0))
            continue;
        paths.push_back(line);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string FatImage::mtoolsRead(const std::string& path) const
{
    // mcopy takes its argument as a pattern; '[' and ']' must be escaped.
    std::string pattern;
    for (char c : path)
        pattern += c == '[' || c == ']' ? std::string("\\") + c : std::string(1, c);
    // The final "-" makes mcopy write the file to standard output.
    return runCommand("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -n -i " + mtoolsImage() + " " +
                      shellQuote("::/" + pattern) + " -");
}

std::string FatImage::mdir(const std::string& folder) const
{
    return runCommand("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mdir -i " + mtoolsImage() + " -a " +
                      shellQuote("::/" + folder));
}

void FatImage::pokeBytes(std::uint64_t position, const void* data, std::size_t length) const
{
    // Positions count from the start of the image file, so callers add offset() to reach the
    // volume. A short transfer counts as a failure.
    if (::pwrite(descriptor, data, length, off_t(position)) != ssize_t(length))
        throw std::runtime_error("cannot patch " + file);
}

void FatImage::peekBytes(std::uint64_t position, void* data, std::size_t length) const
{
    if (::pread(descriptor, data, length, off_t(position)) != ssize_t(length))
        throw std::runtime_error("cannot read " + file);
}
