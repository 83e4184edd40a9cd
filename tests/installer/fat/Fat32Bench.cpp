// Fills a freshly made FAT32 image for benchmarks/fat32-writer:
//   fat32-bench IMAGE OFFSET small COUNT BYTES   COUNT files of BYTES each
//   fat32-bench IMAGE OFFSET big BYTES           one file of BYTES
//   fat32-bench IMAGE OFFSET prefix COUNT        COUNT empty files whose long names share 20 characters
#include "installer/Fat32Writer.h"
#include "installer/InstallerError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s IMAGE OFFSET small COUNT BYTES | big BYTES | prefix COUNT\n", argv[0]);
        return 2;
    }
    int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t blockSize = 4 << 20;
    void* block = nullptr;
    if (posix_memalign(&block, 4096, blockSize) != 0)
        return 1;
    std::memset(block, 0x5A, blockSize);
    std::string mode = argv[3];
    try {
        Fat32Writer writer(fd, std::strtoull(argv[2], nullptr, 10));
        auto copy = [&](Fat32Writer::Dir dir, const std::string& name, std::uint64_t size) {
            writer.beginFile(dir, name, size);
            for (std::uint64_t done = 0; done < size;) {
                std::size_t n = std::size_t(std::min<std::uint64_t>(blockSize, size - done));
                writer.write(block, n);
                done += n;
            }
            writer.endFile();
        };
        if (mode == "small" && argc >= 6) {
            Fat32Writer::Dir dir = writer.makeDirectory(writer.root(), "small");
            unsigned long count = std::strtoul(argv[4], nullptr, 10);
            for (unsigned long i = 0; i < count; ++i)
                copy(dir, "file " + std::to_string(i) + ".dat", std::strtoull(argv[5], nullptr, 10));
        } else if (mode == "big") {
            copy(writer.root(), "big.dat", std::strtoull(argv[4], nullptr, 10));
        } else if (mode == "prefix") {
            Fat32Writer::Dir dir = writer.makeDirectory(writer.root(), "prefix");
            unsigned long count = std::strtoul(argv[4], nullptr, 10);
            for (unsigned long i = 0; i < count; ++i)
                copy(dir, "a common long prefix" + std::to_string(i) + ".txt", 0);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        writer.finish();
    } catch (const InstallerError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return int(e.code());
    }
    std::free(block);
    return ::close(fd) == 0 ? 0 : 1;
}
