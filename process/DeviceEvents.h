#ifndef QUILLON_PROCESS_DEVICEEVENTS_H
#define QUILLON_PROCESS_DEVICEEVENTS_H

/// A source of "the block devices changed" news that can be watched on one
/// file descriptor.
class DeviceEvents {
public:
    virtual ~DeviceEvents() = default;
    /// The descriptor that becomes readable when news arrive; -1 when there
    /// is no source (nothing will ever arrive).
    virtual int fd() const = 0;
    /// Reads everything pending, without blocking; true when it told of a
    /// block device added or removed.
    virtual bool readChanges() = 0;
};

#endif
