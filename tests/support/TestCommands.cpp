/*
 * Runs shell commands for tests and hands back their output, which the loop device check polls
 * until nothing is listed.
 */
#include "TestCommands.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

std::string runCommand(const std::string& command, int* status)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int raw = ::pclose(pipe);
    // pclose returns a wait status, not an exit code: exit 3 becomes 3, and death by SIGTERM
    // becomes 128 + 15 = 143.
    const int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    if (status)
        *status = code;
    else if (code != 0)
        throw std::runtime_error(command + " failed with status " + std::to_string(code) + ":\n" + out);
    return out;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string loopDevicesLeftOver(const std::string& backing, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        std::string listed = runCommand("losetup -j " + shellQuote(backing), &status);
        // An empty list counts only when losetup succeeded; a failed call is retried until the
        // deadline.
        if (status == 0 && listed.empty())
            return "";
        // Checked after the query, so even a limit of 0 seconds looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return status == 0 ? listed : "losetup -j failed with status " + std::to_string(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
