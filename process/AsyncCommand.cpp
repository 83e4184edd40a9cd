#include "process/AsyncCommand.h"

#include <wx/evtloop.h>

namespace {

/// How often the end of a program is looked for once its output is over
/// (it is then a matter of moments), or its output when it cannot be watched.
constexpr int pollMilliseconds = 10;

} // namespace

AsyncCommand::AsyncCommand(const std::vector<std::string>& argv, ChildProcess::Stderr stderrGoes, LineHandler lines,
                           EndHandler end)
    : child(argv, stderrGoes), onLine(std::move(lines)), onEnd(std::move(end))
{
    poll.SetOwner(this);
    Bind(wxEVT_TIMER, &AsyncCommand::onTimer, this);
    if (child.fd() >= 0)
        source = wxEventLoopBase::AddSourceForFD(child.fd(), this, wxEVENT_SOURCE_INPUT);
    if (!source)
        poll.Start(pollMilliseconds);
}

AsyncCommand::~AsyncCommand()
{
    poll.Stop();
    stopWatching();
}

void AsyncCommand::OnReadWaiting()
{
    readOutput();
}

void AsyncCommand::readOutput()
{
    const bool more = child.readAvailable(pending);
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
        onLine(pending.substr(start, end - start));
    pending.erase(0, start);
    if (more)
        return;
    if (!pending.empty())
        onLine(pending);
    pending.clear();
    stopWatching();
    poll.Start(pollMilliseconds);
}

void AsyncCommand::onTimer(wxTimerEvent&)
{
    if (child.fd() >= 0) {
        readOutput();
        return;
    }
    int status = 0;
    if (!child.ended(status))
        return;
    poll.Stop();
    // Not from inside the timer's own call: the handler may destroy this.
    CallAfter(&AsyncCommand::finish, status);
}

void AsyncCommand::finish(int waitStatus)
{
    // Kept here, not in this object, for as long as it runs.
    const EndHandler end = std::move(onEnd);
    end(waitStatus);
}

void AsyncCommand::stopWatching()
{
    delete source;
    source = nullptr;
}
