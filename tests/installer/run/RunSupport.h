#ifndef QUILLON_TESTS_INSTALLER_RUN_RUNSUPPORT_H
#define QUILLON_TESTS_INSTALLER_RUN_RUNSUPPORT_H

#include "Manifest.h"
#include "TempDir.h"
#include "TestCommands.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/// A finished program: exit code (128 + signal when killed) and its merged output.
struct RunResult {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> lines() const;
};

/// Runs `argv` with standard error merged into standard output.
RunResult runProgram(const std::vector<std::string>& argv);
/// Runs a shell command line.
RunResult shell(const std::string& command);

/// The staged `quillon` and the fixture ISOs made by make-fixtures.
std::string quillonBinary();
std::string fixture(const std::string& name);

/// A sparse image file of `bytes` in `dir`, as a stick stand-in.
std::string makeImage(const TempDir& dir, const std::string& name, std::uint64_t bytes);

/// A program running with its output on a pipe, to stop it mid-way.
class RunningProgram {
public:
    /// With `roomLeft` > 0 the output pipe has room for only that many bytes
    /// until it is read: the program blocks in its next write after them.
    explicit RunningProgram(const std::vector<std::string>& argv, std::size_t roomLeft = 0);
    ~RunningProgram();
    /// Reads up to the line `wanted` (true) or the end/time-out (false).
    bool waitForLine(const std::string& wanted, int timeoutMs);
    bool waitForLine(const std::function<bool(const std::string&)>& wanted, int timeoutMs);
    /// Reads up to a percentage higher than the next one read: the phase
    /// begun last is under way.
    bool waitForProgress(int timeoutMs);
    void closeOutput();
    /// Bytes in the output pipe not read yet.
    std::size_t unread() const;
    void signal(int number);
    /// Waits for the end; -1 on time-out (the program is then killed).
    int wait(int timeoutMs);
    pid_t pid() const { return child; }
    const std::string& output() const { return seen; }

private:
    pid_t child = -1;
    int readFd = -1;
    std::string seen;
    std::string partial;
    bool reaped = false;
};

/// Reads a whole file; "" when it cannot.
std::string readFileBytes(const std::string& path, std::uint64_t offset = 0, std::size_t length = std::size_t(-1));
/// Writes `bytes` to a new file at `path`.
void writeFileBytes(const std::string& path, const std::string& bytes);
/// Damages the UDF file identifier of `name` in the ISO image `bytes` so
/// that libudfread cannot decode it (its name length runs past the folder's
/// end); false when no such identifier was found.
bool damageFileIdentifier(std::string& bytes, const std::string& name);

#endif
