/*
 * Replaces the held descriptor, closing the old one if it differs.
 */
#include "installer/base/OwnedFd.h"

#include <unistd.h>

void OwnedFd::reset(int fd) noexcept
{
    if (descriptor >= 0 && descriptor != fd)
        ::close(descriptor);
    descriptor = fd;
}
