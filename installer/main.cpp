// quillon: writes a Windows installation medium onto a USB stick (or a disk
// image file) so that it boots on UEFI and BIOS PCs. Run as root.
#include "installer/InspectCommand.h"
#include "installer/Installer.h"
#include "installer/Options.h"
#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/ProgressPrinter.h"
#include "installer/base/Translation.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// A file-size limit inherited from the caller (`ulimit -f`) must not kill
/// the run half-way and leave its temporary files: lift it, and should a
/// write still pass a limit, let it fail with EFBIG like any write error.
void liftFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    cancellation::install();
    liftFileSizeLimit();
    translation::setUp();
    Options options;
    try {
        options = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const InstallerError& error) {
        std::fprintf(stderr, "quillon: %s\n", error.what());
        return int(error.code());
    }
    if (options.help) {
        std::fputs(Options::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(Options::versionText().c_str(), stdout);
        return 0;
    }

    const InspectFormat format = options.forGui ? InspectFormat::Machine : InspectFormat::Human;
    if (options.inspect && options.sha256)
        return checksumCommand(options.source, format, stdout, stderr);
    if (options.inspect)
        return inspectCommand(options.source, format, stdout, stderr);

    ProgressPrinter progress(ProgressPrinter::detect(options.forGui), !options.noColor);
    // Refused at once: without root the run would write the whole stick and only then fail.
    if (geteuid() != 0) {
        progress.error(tr("quillon must run as root: it writes the whole disk and attaches loop devices."));
        progress.close();
        return int(ExitCode::NotRoot);
    }
    int code = 0;
    try {
        Installer(options, progress).run();
    } catch (const InstallerError& error) {
        code = int(error.code());
        if (cancellation::cancelRequested())
            code = int(ExitCode::Cancelled);
        progress.error(code == int(ExitCode::Cancelled) ? std::string(tr("Cancelled.")) : error.what());
    } catch (const std::exception& error) {
        code = int(cancellation::cancelRequested() ? ExitCode::Cancelled : ExitCode::Internal);
        progress.error(code == int(ExitCode::Cancelled) ? std::string(tr("Cancelled."))
                                                        : std::string(tr("Internal error: ")) + error.what());
    }
    progress.close();
    return code;
}
