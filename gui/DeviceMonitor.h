#ifndef QUILLON_GUI_DEVICEMONITOR_H
#define QUILLON_GUI_DEVICEMONITOR_H

#include "process/DeviceEvents.h"

#include <functional>
#include <memory>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

class wxEventLoopSource;

/// Calls `changed` on the GUI thread once a burst of device news is over.
/// The news' descriptor is watched by the toolkit's own loop, so nothing
/// wakes while no device comes or goes.
class DeviceMonitor : private wxEventLoopSourceHandler {
public:
    /// `quiet` is how long no more news must come before `changed` runs: one
    /// stick brings a disk and its partitions one after the other.
    DeviceMonitor(std::unique_ptr<DeviceEvents> events, std::function<void()> changed, int quietMilliseconds = 400);
    ~DeviceMonitor() override;
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    /// Whether the descriptor is watched (false when there is no source).
    bool watching() const { return source != nullptr; }

private:
    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    std::unique_ptr<DeviceEvents> events;
    std::function<void()> changed;
    int quiet;
    wxEventLoopSource* source = nullptr;
    wxTimer settle;
};

#endif
