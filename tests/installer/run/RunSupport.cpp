#include "RunSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<std::string> RunResult::lines() const { return splitLines(output); }

namespace {

/// `roomLeft` > 0: the pipe holds one page, already filled but for that
/// many bytes, so the program's writes block once they have used them up.
pid_t spawn(const std::vector<std::string>& argv, int& readFd, std::size_t roomLeft = 0)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    if (roomLeft > 0) {
        long page = sysconf(_SC_PAGESIZE);
        if (fcntl(fds[0], F_SETPIPE_SZ, int(page)) != page || roomLeft > std::size_t(page))
            return -1;
        std::string filler(std::size_t(page) - roomLeft, 'x');
        if (write(fds[1], filler.data(), filler.size()) != ssize_t(filler.size()))
            return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Runs are root's own unless a test names the invoking user itself.
        for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
            unsetenv(name);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    readFd = fds[0];
    return pid;
}

int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

RunResult runProgram(const std::vector<std::string>& argv)
{
    RunResult result;
    int fd = -1;
    pid_t pid = spawn(argv, fd);
    if (pid < 0)
        return result;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, std::size_t(n));
    }
    close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = decode(status);
    return result;
}

RunResult shell(const std::string& command) { return runProgram({"/bin/sh", "-c", command}); }

std::string quillonBinary() { return QUILLON_BINARY; }

std::string fixture(const std::string& name) { return std::string(RUN_FIXTURES) + "/" + name; }

RunningProgram::RunningProgram(const std::vector<std::string>& argv, std::size_t roomLeft)
{
    child = spawn(argv, readFd, roomLeft);
}

RunningProgram::~RunningProgram()
{
    if (!reaped && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (readFd >= 0)
        close(readFd);
}

bool RunningProgram::waitForLine(const std::string& wanted, int timeoutMs)
{
    return waitForLine([&](const std::string& line) { return line == wanted; }, timeoutMs);
}

bool RunningProgram::waitForProgress(int timeoutMs)
{
    int first = -1;
    return waitForLine(
        [&](const std::string& line) {
            if (line.empty() || line.back() != '%')
                return false;
            int value = std::stoi(line);
            if (first < 0)
                first = value;
            return value > first;
        },
        timeoutMs);
}

bool RunningProgram::waitForLine(const std::function<bool(const std::string&)>& wanted, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto newline = partial.find('\n');
        while (newline != std::string::npos) {
            std::string line = partial.substr(0, newline);
            partial.erase(0, newline + 1);
            if (wanted(line))
                return true;
            newline = partial.find('\n');
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0 || readFd < 0)
            return false;
        pollfd p{readFd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, std::size_t(n));
        partial.append(buffer, std::size_t(n));
    }
}

std::size_t RunningProgram::unread() const
{
    int bytes = 0;
    return readFd >= 0 && ioctl(readFd, FIONREAD, &bytes) == 0 ? std::size_t(bytes) : 0;
}

void RunningProgram::closeOutput()
{
    if (readFd >= 0)
        close(readFd);
    readFd = -1;
}

void RunningProgram::signal(int number) { kill(child, number); }

int RunningProgram::wait(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // Keep the pipe drained so the program never blocks on its output.
        if (readFd >= 0) {
            char buffer[4096];
            pollfd p{readFd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                ssize_t n = read(readFd, buffer, sizeof buffer);
                if (n > 0)
                    seen.append(buffer, std::size_t(n));
            }
        } else {
            usleep(20000);
        }
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            reaped = true;
            if (readFd >= 0) {
                char buffer[4096];
                ssize_t n;
                while ((n = read(readFd, buffer, sizeof buffer)) > 0)
                    seen.append(buffer, std::size_t(n));
            }
            return decode(status);
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
    }
}

std::string readFileBytes(const std::string& path, std::uint64_t offset, std::size_t length)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    in.seekg(std::streamoff(offset));
    std::string data;
    if (length == std::size_t(-1)) {
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    data.resize(length);
    in.read(&data[0], std::streamsize(length));
    data.resize(std::size_t(in.gcount()));
    return data;
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool damageFileIdentifier(std::string& bytes, const std::string& name)
{
    // A file identifier: a 16-byte tag (id 257), then at 19 the name's length,
    // at 36 the implementation-use length, then that and the name ("\x08" + bytes).
    std::size_t at = bytes.find("\x08" + name);
    if (at == std::string::npos)
        return false;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t back = 38; back < 38 + 64 && back <= at; ++back) {
        std::size_t tag = at - back;
        if (byte(tag) != 1 || byte(tag + 1) != 1 || tag + 38 + (byte(tag + 36) | byte(tag + 37) << 8) != at)
            continue;
        bytes[tag + 19] = char(250);
        unsigned sum = 0; // the tag's checksum: its bytes but the checksum itself
        for (std::size_t i = 0; i < 16; ++i)
            sum += i == 4 ? 0 : byte(tag + i);
        bytes[tag + 4] = char(sum & 0xff);
        return true;
    }
    return false;
}

std::string makeImage(const TempDir& dir, const std::string& name, std::uint64_t bytes)
{
    std::string path = dir.path() + "/" + name;
    EXPECT_EQ(shell("truncate -s " + std::to_string(bytes) + " " + shellQuote(path)).exitCode, 0);
    return path;
}
