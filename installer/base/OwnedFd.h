#ifndef QUILLON_INSTALLER_BASE_OWNEDFD_H
#define QUILLON_INSTALLER_BASE_OWNEDFD_H

/// Owns a file descriptor and closes it when it goes; -1 owns none. Moves,
/// and releases for a caller that takes the descriptor over.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) noexcept : descriptor(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : descriptor(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const noexcept { return descriptor; }
    bool valid() const noexcept { return descriptor >= 0; }
    /// Gives the descriptor up without closing it.
    int release() noexcept
    {
        int fd = descriptor;
        descriptor = -1;
        return fd;
    }
    /// Closes what it holds and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int descriptor;
};

#endif
