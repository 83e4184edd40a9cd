/*
 * Turns a channel's stop request into an exception, and supplies one silent channel that looks
 * only at the cancellation flag.
 */
#include "installer/base/Progress.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

void Progress::stopIfAsked()
{
    // The virtual call lets each channel decide what counts as a stop.
    if (stopRequested())
        fail(ExitCode::Cancelled, tr("Cancelled."));
}

namespace {

class Quiet final : public Progress {
public:
    void message(const std::string&) override {}
    void warning(const std::string&) override {}
    void pulse() override {}
    void advance(std::uint64_t) override {}
    bool stopRequested() override { return cancellation::cancelRequested(); }
};

} // namespace

Progress& Progress::quiet()
{
    static Quiet channel;
    return channel;
}
