#ifndef QUILLON_INSTALLER_BASE_CANCELLATION_H
#define QUILLON_INSTALLER_BASE_CANCELLATION_H

/// Stop requests: SIGINT, SIGTERM, SIGHUP, or a closed standard output.
/// Long loops poll `cancelRequested()` once per block.
namespace cancellation {

/// Installs the signal handlers and ignores SIGPIPE (a closed output then
/// shows up as EPIPE, which the writer of progress reports with `request()`).
void install();

/// Marks the run as cancelled; async-signal-safe.
void request();

bool cancelRequested();

/// Throws InstallerError(ExitCode::Cancelled) once a stop was requested.
void throwIfCancelled();

} // namespace cancellation

#endif
