#ifndef QUILLON_TESTS_SOURCETESTSUPPORT_H
#define QUILLON_TESTS_SOURCETESTSUPPORT_H

#include "InstallerErrors.h"
#include "Manifest.h"
#include "TestCommands.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Builds `out` with make-windows-iso (`options` added as they are); throws
/// with the script's output when it fails.
void makeWindowsIso(const std::string& out, const std::string& options = "");

/// SHA-256 of a byte stream, as lower-case hex.
class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t length);
    std::string hex();

private:
    void block(const unsigned char* p);
    std::uint32_t h[8];
    unsigned char pending[64];
    std::size_t pendingLength = 0;
    std::uint64_t total = 0;
};

/// Moves the data of the file stored at byte `dataOffset` of the UDF image
/// (`size` bytes, one extent) into its File Entry, as writers do for small
/// files, and zeroes the old extent; false when no File Entry points there.
bool embedFileData(std::string& image, std::uint64_t dataOffset, std::uint64_t size);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
/// Names in a folder, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& dir);

/// Runs `body` in a child process (for cases that set the process-wide stop
/// flag) and returns its exit status, or -1 when it died of a signal.
int runInChild(const std::function<int()>& body);

#endif
