#include "installer/base/Cancellation.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <csignal>

namespace cancellation {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) { stopRequested = 1; }

} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read or write returns EINTR so the loop sees the flag soon.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void request() { stopRequested = 1; }

bool cancelRequested() { return stopRequested != 0; }

void throwIfCancelled()
{
    if (stopRequested)
        throw InstallerError(ExitCode::Cancelled, tr("Cancelled."));
}

} // namespace cancellation
