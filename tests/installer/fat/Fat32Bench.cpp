// Fills a freshly made FAT32 image for benchmarks/fat32-writer, reading
// its data from a file as the installer reads its source, and syncs it:
//   fat32-bench IMAGE OFFSET small COUNT SOURCE  SOURCE copied COUNT times into /small
//   fat32-bench IMAGE OFFSET big SOURCE          SOURCE copied once as /big.dat
//   fat32-bench IMAGE OFFSET prefix COUNT        COUNT empty files whose long names share 20 characters
// With --no-sync first, the data is left in the page cache.
#include "installer/base/InstallerError.h"
#include "installer/fat/Fat32Writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool sync = true;
    if (argc > 1 && std::string(argv[1]) == "--no-sync") {
        sync = false;
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s IMAGE OFFSET small COUNT SOURCE | big SOURCE | prefix COUNT\n", argv[0]);
        return 2;
    }
    int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t blockSize = 1 << 20;
    void* block = nullptr;
    if (posix_memalign(&block, 4096, blockSize) != 0)
        return 1;
    std::string mode = argv[3];
    try {
        Fat32Writer writer(fd, std::strtoull(argv[2], nullptr, 10));
        auto copy = [&](Fat32Writer::Dir dir, const std::string& name, const char* source) {
            int in = ::open(source, O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (in < 0 || ::fstat(in, &st) != 0)
                throw InstallerError(ExitCode::BadSource, std::string("cannot open ") + source);
            writer.beginFile(dir, name, std::uint64_t(st.st_size));
            for (std::uint64_t done = 0; done < std::uint64_t(st.st_size);) {
                ssize_t n = ::read(in, block, blockSize);
                if (n <= 0)
                    throw InstallerError(ExitCode::BadSource, std::string("cannot read ") + source);
                writer.write(block, std::size_t(n));
                done += std::uint64_t(n);
            }
            writer.endFile();
            ::close(in);
        };
        if (mode == "small" && argc >= 6) {
            Fat32Writer::Dir dir = writer.makeDirectory(writer.root(), "small");
            unsigned long count = std::strtoul(argv[4], nullptr, 10);
            for (unsigned long i = 0; i < count; ++i)
                copy(dir, "file " + std::to_string(i) + ".dat", argv[5]);
        } else if (mode == "big") {
            copy(writer.root(), "big.dat", argv[4]);
        } else if (mode == "prefix") {
            Fat32Writer::Dir dir = writer.makeDirectory(writer.root(), "prefix");
            unsigned long count = std::strtoul(argv[4], nullptr, 10);
            for (unsigned long i = 0; i < count; ++i) {
                writer.beginFile(dir, "a common long prefix" + std::to_string(i) + ".txt", 0);
                writer.endFile();
            }
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        writer.finish();
        if (sync && ::fsync(fd) != 0)
            throw InstallerError(ExitCode::WriteError, "fsync failed");
    } catch (const InstallerError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return int(e.code());
    }
    std::free(block);
    return ::close(fd) == 0 ? 0 : 1;
}
