#ifndef QUILLON_PROCESS_PROCESSMANAGER_H
#define QUILLON_PROCESS_PROCESSMANAGER_H

#include <cstdio>
#include <string>

/// Runs one shell command line with its standard output on a read pipe and
/// hands the output over line by line. The caller composes the whole command,
/// quoting and redirections included.
class ProcessManager {
public:
    /// Starts `command` through popen(…, "r"); raises the program error when
    /// no pipe can be made.
    explicit ProcessManager(const std::string& command);
    /// Closes the pipe if still open, waiting for the child.
    ~ProcessManager();

    ProcessManager(const ProcessManager&) = delete;
    ProcessManager& operator=(const ProcessManager&) = delete;

    /// True once a read has met the end of the output, or the stream is in
    /// error (so a lasting read error cannot keep a read loop going). Never
    /// looks ahead. True on a closed object.
    bool eof() const;

    /// Reads one line, without its end (LF or CR each end a line). Returns
    /// false when this call met the end of the output before a line end.
    bool readLine(std::string& line);
    std::string readLine();

    /// Closes the pipe and returns the wait status as pclose gives it; raises
    /// the program error when the pipe is not open.
    int close();

private:
    FILE* stream;
};

#endif
