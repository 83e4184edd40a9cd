#ifndef QUILLON_PROCESS_UDEVEVENTS_H
#define QUILLON_PROCESS_UDEVEVENTS_H

#include "process/DeviceEvents.h"

struct udev;
struct udev_monitor;

/// Block devices added or removed, as udev announces them once it has made
/// their nodes; the kernel's own announcements where udev does not run.
class UdevEvents : public DeviceEvents {
public:
    enum class Source { Automatic, Udev, Kernel };
    /// Loop and RAM disks are never listed, and other programs make loop
    /// devices all the time; they count only when asked for (tests).
    enum class Loops { Ignored, Counted };

    /// Without a usable monitor (no netlink, no libudev) fd() is -1.
    explicit UdevEvents(Source source = Source::Automatic, Loops loops = Loops::Ignored);
    ~UdevEvents() override;
    UdevEvents(const UdevEvents&) = delete;
    UdevEvents& operator=(const UdevEvents&) = delete;

    int fd() const override;
    bool readChanges() override;

private:
    Loops loops;
    struct udev* context = nullptr;
    struct udev_monitor* monitor = nullptr;
};

#endif
