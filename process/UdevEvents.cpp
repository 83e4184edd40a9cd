/*
 * Listens to a udev netlink monitor for block device events and reduces them to one yes or no. The
 * constructor leaves either a receiving monitor or a null pointer, which the other methods test,
 * so a failed set-up raises nothing. A caller waits on fd() and then calls readChanges() to empty
 * the queue.
 */
#include "process/UdevEvents.h"

#include <cstring>
#include <initializer_list>
#include <libudev.h>
#include <unistd.h>

namespace {

const char* sourceName(UdevEvents::Source source)
{
    switch (source) {
    case UdevEvents::Source::Udev:
        return "udev";
    case UdevEvents::Source::Kernel:
        return "kernel";
    case UdevEvents::Source::Automatic:
        break;
    }
    // udev's control socket exists while udevd runs; without it no "udev"
    // announcement would ever come.
    return access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
}

// Compares prefixes, so "loop0" and "loop0p1" both match. A device without a name counts as
// listable, so its change is still reported.
bool neverListed(udev_device* device)
{
    const char* name = udev_device_get_sysname(device);
    if (!name)
        return false;
    for (const char* prefix : {"loop", "ram", "zram"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

UdevEvents::UdevEvents(Source source, Loops countLoops) : loops(countLoops)
{
    context = udev_new();
    if (!context)
        return;
    monitor = udev_monitor_new_from_netlink(context, sourceName(source));
    if (!monitor)
        return;
    // The filter goes in before receiving starts, so that events of other subsystems are not
    // queued.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        // With the pointer null again, fd() gives -1 instead of a descriptor that never becomes
        // readable.
        udev_monitor_unref(monitor);
        monitor = nullptr;
    }
}

UdevEvents::~UdevEvents()
{
    if (monitor)
        udev_monitor_unref(monitor);
    if (context)
        udev_unref(context);
}

int UdevEvents::fd() const
{
    return monitor ? udev_monitor_get_fd(monitor) : -1;
}

bool UdevEvents::readChanges()
{
    if (!monitor)
        return false;
    // Reading goes on after the first hit: events left behind would keep the descriptor readable.
    bool changed = false;
    // The monitor's socket is non-blocking: this ends when nothing is pending.
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
        const char* action = udev_device_get_action(device);
        const bool addedOrRemoved =
            action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
        if (addedOrRemoved && (loops == Loops::Counted || !neverListed(device)))
            changed = true;
        // Each received device is a reference owned here, whether it counted or not.
        udev_device_unref(device);
    }
    return changed;
}
