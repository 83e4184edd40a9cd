/*
 * Runs helper programs by fork and execvp, and shapes their output and command lines for messages.
 * The child writes its output and errors into one pipe; the parent polls that pipe so that it can
 * pulse the progress and notice a stop request while the helper is silent. End of file on the pipe
 * ends the loop, and only then is the child waited for and its status worked out.
 */
#include "installer/base/Command.h"

#include "installer/base/InstallerError.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/TempDirectory.h"
#include "installer/base/Translation.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace command {

std::string oneLine(const std::string& output)
{
    std::vector<std::string> lines;
    std::string line;
    // The added newline flushes a last line that has none. A carriage return also ends a line,
    // blank lines are dropped and the last four kept: "a", an empty line and "b." give "a; b".
    for (char c : output + "\n") {
        if (c == '\n' || c == '\r') {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    std::string text;
    std::size_t first = lines.size() > 4 ? lines.size() - 4 : 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        text += (text.empty() ? "" : "; ") + lines[i];
    // The message around it ends with its own full stop.
    if (text.size() >= 2 && text.back() == '.' && text[text.size() - 2] != '.')
        text.pop_back();
    // TRANSLATORS: stands for a helper program's output in "mkfs.fat failed: {output}."
    return text.empty() ? std::string(tr("no output")) : text;
}

// Arguments are joined without quoting, so the text is for reading and not for a shell.
std::string describe(const std::vector<std::string>& argv)
{
    std::string text;
    for (const auto& part : argv) {
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

Result run(const std::vector<std::string>& argv, Progress& progress, OnStop onStop)
{
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the helper; the copies dup2 makes on 1
    // and 2 do not inherit the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail(ExitCode::Internal, fill(tr("Cannot make a pipe: {reason}."), {{"reason", errnoText(errno)}}));
    OwnedFd readEnd(fds[0]), writeEnd(fds[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& part : argv)
        args.push_back(const_cast<char*>(part.c_str()));
    args.push_back(nullptr);

    // Helpers make temporary files too (syslinux its mtools configuration):
    // only in a folder root alone may change.
    const std::string temporaryFolder = TempDirectory::base();
    pid_t pid = fork();
    if (pid < 0)
        fail(ExitCode::Internal, fill(tr("Cannot start a program: {reason}."), {{"reason", errnoText(errno)}}));
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, 0);
        dup2(writeEnd.get(), 1);
        dup2(writeEnd.get(), 2);
        // Ignored signals survive exec; helpers expect the defaults.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setenv("LC_ALL", "C", 1);
        setenv("TMPDIR", temporaryFolder.c_str(), 1);
        execvp(args[0], args.data());
        const char message[] = "cannot run the program\n";
        ssize_t ignored = write(2, message, sizeof message - 1);
        (void)ignored;
        // _exit skips the exit handlers and the buffered output that the child copied from its
        // parent.
        _exit(127);
    }
    // The parent's write end must be closed, or the read below would never see end of file.
    writeEnd.reset();

    Result result;
    bool killed = false;
    char buffer[4096];
    for (;;) {
        // The signal is sent once. The loop then goes on reading until the pipe closes, so a
        // helper that cleans up first is not blocked on a full pipe.
        if (onStop == OnStop::Kill && !killed && progress.stopRequested()) {
            kill(pid, SIGTERM);
            killed = true;
        }
        pollfd poller{readEnd.get(), POLLIN, 0};
        // The timeout bounds how long a stop request goes unnoticed while nothing is printed.
        int ready = poll(&poller, 1, 250);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            progress.pulse();
            continue;
        }
        ssize_t n = read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, std::size_t(n));
        progress.pulse();
    }
    readEnd.reset();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail(ExitCode::Internal, fill(tr("Lost a helper program: {reason}."), {{"reason", errnoText(errno)}}));
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    // This comes after waitpid, so a throw here leaves no zombie behind.
    if (killed)
        progress.stopIfAsked();
    // A helper may exit with 127 itself, so the child's own message is looked for as well.
    if (result.status == 127 && result.output.find("cannot run the program") != std::string::npos)
        fail(ExitCode::Internal,
             fill(tr("Cannot run {program}: it is missing or cannot be started."), {{"program", argv[0]}}));
    return result;
}

} // namespace command
