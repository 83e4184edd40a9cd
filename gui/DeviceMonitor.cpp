/*
 * Turns descriptor readiness into one delayed callback: reported changes restart a one-shot timer,
 * whose expiry calls `changed`.
 */
#include "gui/DeviceMonitor.h"

#include <wx/evtloop.h>

DeviceMonitor::DeviceMonitor(std::unique_ptr<DeviceEvents> news, std::function<void()> onChanged, int quietMilliseconds)
    : events(std::move(news)), changed(std::move(onChanged)), quiet(quietMilliseconds)
{
    settle.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { changed(); });
    if (events && events->fd() >= 0)
        source = wxEventLoopBase::AddSourceForFD(events->fd(), this, wxEVENT_SOURCE_INPUT);
}

DeviceMonitor::~DeviceMonitor()
{
    settle.Stop();
    // Deleted here, before the members go, so watching ends while `events` still exists.
    delete source;
}

void DeviceMonitor::OnReadWaiting()
{
    // Each new piece of news starts the quiet time again.
    if (events->readChanges())
        settle.StartOnce(quiet);
}
