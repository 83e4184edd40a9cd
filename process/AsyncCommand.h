#ifndef QUILLON_PROCESS_ASYNCCOMMAND_H
#define QUILLON_PROCESS_ASYNCCOMMAND_H

#include "process/ChildProcess.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

class wxEventLoopSource;

/// A program whose output is read by the toolkit's own loop, line by line,
/// as it comes: the GUI thread never waits for it.
class AsyncCommand : public wxEvtHandler, private wxEventLoopSourceHandler {
public:
    /// Gets each output line, without its end (LF or CR).
    using LineHandler = std::function<void(const std::string& line)>;
    /// Gets the wait status once the output has ended and the program with
    /// it (127 << 8 when it could not be started). It may destroy the command.
    using EndHandler = std::function<void(int waitStatus)>;

    /// Starts `argv` at once (see ChildProcess); the handlers are only ever
    /// called from the event loop, never from here.
    AsyncCommand(const std::vector<std::string>& argv, ChildProcess::Stderr stderrGoes, LineHandler onLine,
                 EndHandler onEnd);
    /// Stops a program still running; no handler is called any more.
    ~AsyncCommand() override;
    AsyncCommand(const AsyncCommand&) = delete;
    AsyncCommand& operator=(const AsyncCommand&) = delete;

private:
    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    /// Reads what came and hands over each whole line; at the end of the
    /// output the last piece too, and then waits for the program's end.
    void readOutput();
    void onTimer(wxTimerEvent& event);
    /// Runs as a pending event of this handler, which may be destroyed in it.
    void finish(int waitStatus);
    void stopWatching();

    ChildProcess child;
    LineHandler onLine;
    EndHandler onEnd;
    std::string pending;
    wxEventLoopSource* source = nullptr;
    /// Polls for the program's end once its output is over, or reads the
    /// output when the loop cannot watch the pipe.
    wxTimer poll;
};

#endif
