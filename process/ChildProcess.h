#ifndef QUILLON_PROCESS_CHILDPROCESS_H
#define QUILLON_PROCESS_CHILDPROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

/// A program run without a shell, its standard output on a pipe that is
/// never read in a blocking way, so the GUI thread can wait for it in its
/// own loop. Standard input is /dev/null.
class ChildProcess {
public:
    enum class Stderr { Discarded, Merged };

    /// Starts `argv[0]`, searched on PATH, with exactly these arguments.
    /// Raises the program error when no pipe or process can be made.
    explicit ChildProcess(const std::vector<std::string>& argv, Stderr stderrGoes = Stderr::Discarded);
    /// Asks a child still running to stop (SIGTERM) and lets it be reaped
    /// in the background: destruction never waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The read end of the output pipe, -1 once the output has ended.
    int fd() const { return output; }

    /// Appends what the pipe holds now (at most 64 KiB) to `into`, without
    /// waiting. Returns false once the output has ended (the pipe is then
    /// closed).
    bool readAvailable(std::string& into);

    /// Whether the child has ended; `waitStatus` then gets its status as
    /// waitpid gives it. Never waits.
    bool ended(int& waitStatus);

    /// Sends SIGTERM while the child runs.
    void terminate();

private:
    void closeOutput();

    pid_t pid = -1;
    int output = -1;
    bool reaped = false;
    int status = 0;
};

#endif
