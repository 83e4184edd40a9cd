#include "process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

/// The status a shell gives a command it cannot run.
constexpr int notStarted = 127 << 8;

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Stderr stderrGoes)
{
    int ends[2];
    if (argv.empty() || pipe2(ends, O_CLOEXEC) != 0) {
        reaped = true;
        status = notStarted;
        return;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    if (stderrGoes == Stderr::Merged)
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        // Like a command the shell cannot find: it ends at once, saying nothing.
        close(ends[0]);
        pid = -1;
        reaped = true;
        status = notStarted;
        return;
    }
    output = ends[0];
}

ChildProcess::~ChildProcess()
{
    closeOutput();
    int ignored;
    if (ended(ignored))
        return;
    terminate();
    // A child stuck in a slow read may take its time to go: it is waited
    // for elsewhere, so that no zombie is left and nobody here waits.
    const pid_t child = pid;
    try {
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // No thread: the zombie stays until the program ends.
    }
}

bool ChildProcess::readAvailable(std::string& into)
{
    if (output < 0)
        return false;
    char buffer[4096];
    // A bounded share a call: a program that never stops talking cannot
    // hold the caller's loop; what is left is there for the next call.
    for (int chunks = 0; chunks < 16; ++chunks) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // The end of the output, or an error that will not go away.
        closeOutput();
        return false;
    }
    return true;
}

bool ChildProcess::ended(int& waitStatus)
{
    if (!reaped) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            reaped = true;
        else if (got < 0 && errno == ECHILD) {
            // Reaped by someone else: ended, with no status to tell.
            reaped = true;
            status = -1;
        }
    }
    if (reaped)
        waitStatus = status;
    return reaped;
}

void ChildProcess::terminate()
{
    if (!reaped && pid > 0)
        kill(pid, SIGTERM);
}

void ChildProcess::closeOutput()
{
    if (output >= 0)
        close(output);
    output = -1;
}
