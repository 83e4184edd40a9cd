/*
 * Leaves the conversion to wimlib: the source is opened, its images are exported into a new empty
 * WIM, and one write call compresses them into the output file. During that write wimlib calls
 * onProgress, which scales byte counts to the caller's units and looks for a stop request. What
 * onProgress throws is kept in ExportState and thrown again once the write has returned, so the
 * state has to live through the whole call.
 */
#include "installer/wim/EsdExporter.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Progress.h"
#include "installer/base/Translation.h"
#include "installer/wim/WimLibrary.h"

#include <wimlib.h>

#include <algorithm>
#include <exception>
#include <memory>

#include <unistd.h>

namespace {

struct WimFree {
    void operator()(WIMStruct* wim) const { wimlib_free(wim); }
};
using Wim = std::unique_ptr<WIMStruct, WimFree>;

struct ExportState {
    Progress* progress;
    std::uint64_t units;    ///< the share of the whole job the export is
    std::uint64_t advanced; ///< of them, given to `progress` so far
    std::exception_ptr error;
};

enum wimlib_progress_status onProgress(enum wimlib_progress_msg msg, union wimlib_progress_info* info, void* context)
{
    auto* state = static_cast<ExportState*>(context);
    try {
        state->progress->stopIfAsked();
        // write_streams is read for this message alone; for others the total is 0 and just the
        // stop request is looked at.
        const std::uint64_t total = msg == WIMLIB_PROGRESS_MSG_WRITE_STREAMS ? info->write_streams.total_bytes : 0;
        if (total > 0) {
            const std::uint64_t done = info->write_streams.completed_bytes;
            // long double, since bytes times units could overflow 64 bits. With 1000 units and
            // 1000 of 4000 bytes done this gives 250. Only a rise is passed on, so the unsigned
            // difference cannot wrap.
            auto scaled = std::uint64_t((long double)std::min(done, total) * state->units / total);
            if (scaled > state->advanced) {
                state->progress->advance(scaled - state->advanced);
                state->advanced = scaled;
            }
        }
    } catch (...) {
        // wimlib is C code, so no exception may pass through it; the abort makes wimlib_write
        // return an error instead.
        state->error = std::current_exception();
        return WIMLIB_PROGRESS_STATUS_ABORT;
    }
    return WIMLIB_PROGRESS_STATUS_CONTINUE;
}

} // namespace

namespace esdexporter {

std::uint64_t wimBytesEstimate(std::uint64_t esdBytes, std::uint64_t totalBytes)
{
    // LZX chunks compress worse than one solid LZMS stream: allow 60 % more,
    // but never more than the data itself.
    std::uint64_t estimate = esdBytes + esdBytes / 10 * 6 + (64ull << 20);
    // For an ESD of 4000000000 bytes the estimate is 6467108864; with 5000000000 bytes of data the
    // cap of 5067108864 is returned instead.
    return totalBytes ? std::min<std::uint64_t>(estimate, totalBytes + (64ull << 20)) : estimate;
}

void exportToWim(const std::string& esdPath, const std::string& wimPath, Progress& progress, std::uint64_t units,
                 const std::string& name)
{
    const std::string& shown = name.empty() ? esdPath : name;
    progress.stopIfAsked();
    wimLibrary::start();
    WIMStruct* raw = nullptr;
    int err = wimlib_open_wim(esdPath.c_str(), 0, &raw);
    if (err != 0)
        fail(ExitCode::BadSource,
             fill(tr("Cannot open {file}: {reason}."), {{"file", shown}, {"reason", wimLibrary::errorText(err)}}));
    Wim source(raw);
    err = wimlib_create_new_wim(WIMLIB_COMPRESSION_TYPE_LZX, &raw);
    if (err != 0)
        fail(ExitCode::Internal,
             fill(tr("Cannot make a new WIM: {reason}."), {{"reason", wimLibrary::errorText(err)}}));
    Wim target(raw);
    wimlib_set_default_compression_level(WIMLIB_COMPRESSION_TYPE_LZX, compressionLevel);

    // The images keep their names, descriptions and XML (edition, version).
    err = wimlib_export_image(source.get(), WIMLIB_ALL_IMAGES, target.get(), nullptr, nullptr, 0);
    if (err != 0)
        fail(ExitCode::BadSource, fill(tr("Cannot export the images of {file}: {reason}."),
                                       {{"file", shown}, {"reason", wimLibrary::errorText(err)}}));

    ExportState state{&progress, units, 0, nullptr};
    wimlib_register_progress_function(target.get(), onProgress, &state);
    err = wimlib_write(target.get(), wimPath.c_str(), WIMLIB_ALL_IMAGES, 0, 0); // 0 threads: every core
    // A stop or a failed write may leave a partial WIM behind.
    if (state.error || err != 0)
        unlink(wimPath.c_str());
    // Looked at before err, because an abort sets both and the stored exception holds the real
    // reason.
    if (state.error)
        std::rethrow_exception(state.error);
    if (err != 0)
        fail(err == WIMLIB_ERR_WRITE ? ExitCode::Internal : ExitCode::BadSource,
             fill(tr("Cannot convert {file} to a WIM: {reason}."),
                  {{"file", shown}, {"reason", wimLibrary::errorText(err)}}));
}

} // namespace esdexporter
