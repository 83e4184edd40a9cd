#ifndef QUILLON_INSTALLER_DISKIO_H
#define QUILLON_INSTALLER_DISKIO_H

#include <cstddef>
#include <cstdint>
#include <string>

/// Whole positional reads and writes on the target: short transfers are
/// continued, and an interrupted call checks for a stop request first.
namespace diskio {

/// Reads exactly `length` bytes at `position`. Returns false at the end of
/// the file or on an error (errno tells which; 0 at the end).
bool readFully(int fd, void* data, std::size_t length, std::uint64_t position);

/// Writes exactly `length` bytes at `position`; throws WriteError naming `what`.
void writeFully(int fd, const void* data, std::size_t length, std::uint64_t position, const std::string& what);

} // namespace diskio

#endif
