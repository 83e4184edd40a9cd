#include "installer/setup/BootWimPatcher.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Progress.h"
#include "installer/base/Translation.h"
#include "installer/wim/WimFile.h"
#include "installer/wim/WimLibrary.h"

#include <hivex.h>
#include <wimlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Every requirement Windows 11 Setup checks: TPM 2.0, Secure Boot, 4 GB of
// memory, a supported processor, 64 GB of storage.
const char* const bypassValues[] = {"BypassTPMCheck", "BypassSecureBootCheck", "BypassRAMCheck", "BypassCPUCheck",
                                    "BypassStorageCheck"};

std::string wimError(int code) { return wimLibrary::errorText(code); }

struct HiveClose {
    void operator()(hive_h* hive) const { hivex_close(hive); }
};
using Hive = std::unique_ptr<hive_h, HiveClose>;

Hive openHive(const std::string& file, int flags)
{
    Hive hive(hivex_open(file.c_str(), flags));
    if (!hive)
        failWithErrno(ExitCode::BadSource, "cannot read the registry hive " + file);
    return hive;
}

hive_node_h childOrAdd(hive_h* hive, hive_node_h parent, const char* name)
{
    errno = 0;
    hive_node_h node = hivex_node_get_child(hive, parent, name);
    if (!node && errno == 0)
        node = hivex_node_add_child(hive, parent, name);
    if (!node)
        failWithErrno(ExitCode::BadSource, std::string("cannot add the registry key ") + name);
    return node;
}

struct WimFree {
    void operator()(WIMStruct* wim) const { wimlib_free(wim); }
};
using Wim = std::unique_ptr<WIMStruct, WimFree>;

Wim openWim(const std::string& path)
{
    wimLibrary::start();
    WIMStruct* wim = nullptr;
    int err = wimlib_open_wim(path.c_str(), 0, &wim);
    if (err != 0)
        fail(ExitCode::BadSource, "cannot open " + path + ": " + wimError(err));
    return Wim(wim);
}

struct TickState {
    Progress* progress;
    std::exception_ptr error;
};

enum wimlib_progress_status onProgress(enum wimlib_progress_msg, union wimlib_progress_info*, void* context)
{
    auto* state = static_cast<TickState*>(context);
    try {
        state->progress->stopIfAsked();
        state->progress->pulse();
    } catch (...) {
        state->error = std::current_exception();
        return WIMLIB_PROGRESS_STATUS_ABORT;
    }
    return WIMLIB_PROGRESS_STATUS_CONTINUE;
}

void check(int err, const TickState& state, const std::string& what)
{
    if (state.error)
        std::rethrow_exception(state.error);
    if (err != 0)
        fail(ExitCode::BadSource, what + ": " + wimError(err));
}

} // namespace

namespace bootwimpatcher {

void addLabConfig(const std::string& hiveFile)
{
    Hive hive = openHive(hiveFile, HIVEX_OPEN_WRITE);
    hive_node_h setup = childOrAdd(hive.get(), hivex_root(hive.get()), "Setup");
    hive_node_h lab = childOrAdd(hive.get(), setup, "LabConfig");
    char one[4] = {1, 0, 0, 0}; // REG_DWORD is little-endian
    for (const char* name : bypassValues) {
        hive_set_value value{const_cast<char*>(name), hive_t_REG_DWORD, sizeof one, one};
        if (hivex_node_set_value(hive.get(), lab, &value, 0) != 0)
            failWithErrno(ExitCode::BadSource, std::string("cannot set ") + name + " in " + hiveFile);
    }
    if (hivex_commit(hive.get(), nullptr, 0) != 0)
        failWithErrno(ExitCode::BadSource, "cannot write the registry hive " + hiveFile);
}

std::map<std::string, std::uint32_t> labConfigOf(const std::string& hiveFile)
{
    std::map<std::string, std::uint32_t> values;
    Hive hive = openHive(hiveFile, 0);
    hive_node_h setup = hivex_node_get_child(hive.get(), hivex_root(hive.get()), "Setup");
    hive_node_h lab = setup ? hivex_node_get_child(hive.get(), setup, "LabConfig") : 0;
    if (!lab)
        return values;
    std::unique_ptr<hive_value_h, void (*)(void*)> list(hivex_node_values(hive.get(), lab), std::free);
    for (hive_value_h* v = list.get(); v && *v; ++v) {
        hive_type type{};
        std::size_t length = 0;
        std::unique_ptr<char, void (*)(void*)> key(hivex_value_key(hive.get(), *v), std::free);
        if (key && hivex_value_type(hive.get(), *v, &type, &length) == 0 && type == hive_t_REG_DWORD)
            values[key.get()] = std::uint32_t(hivex_value_dword(hive.get(), *v));
    }
    return values;
}

int bootIndexOf(const std::string& wimPath)
{
    Wim wim = openWim(wimPath);
    wimlib_wim_info info{};
    wimlib_get_wim_info(wim.get(), &info);
    // Windows Boot Manager starts the image the header marks bootable; 0 marks none.
    if (info.boot_index == 0 || info.boot_index > info.image_count)
        fail(ExitCode::BadSource, tr("sources/boot.wim marks none of its images as the one that boots, so there is "
                                     "no Windows Setup image to add the requirement bypass to."));
    return int(info.boot_index);
}

std::map<std::string, std::uint32_t> labConfigOfWim(const std::string& wimPath, const std::string& tempDir, int image)
{
    std::string hive = tempDir + "/SYSTEM.check";
    WimFile(wimPath).extractFile(image, hivePath, hive);
    auto values = labConfigOf(hive);
    unlink(hive.c_str());
    return values;
}

int patch(const std::string& wimPath, const std::string& outPath, const std::string& tempDir, Progress& progress)
{
    progress.stopIfAsked();
    int image = bootIndexOf(wimPath);
    std::string hive = tempDir + "/SYSTEM";
    WimFile(wimPath).extractFile(image, hivePath, hive);
    addLabConfig(hive);

    std::string where = fill(tr("image {index} of sources/boot.wim"), {{"index", std::to_string(image)}});
    Wim wim = openWim(wimPath);
    TickState state{&progress, nullptr};
    wimlib_register_progress_function(wim.get(), onProgress, &state);
    std::vector<char> from(hive.begin(), hive.end()), to(hivePath, hivePath + std::strlen(hivePath));
    from.push_back('\0');
    to.push_back('\0');
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_ADD;
    command.add.fs_source_path = from.data();
    command.add.wim_target_path = to.data();
    check(wimlib_update_image(wim.get(), image, &command, 1, 0), state,
          fill(tr("cannot put the changed registry hive into {image}"), {{"image", where}}));
    // Unchanged resources are copied as they are; only the hive is compressed anew.
    check(wimlib_write(wim.get(), outPath.c_str(), WIMLIB_ALL_IMAGES, 0, 0), state,
          tr("cannot write the changed sources/boot.wim"));
    wim.reset();
    unlink(hive.c_str());

    Wim written = openWim(outPath);
    TickState verifyState{&progress, nullptr};
    wimlib_register_progress_function(written.get(), onProgress, &verifyState);
    check(wimlib_verify_wim(written.get(), 0), verifyState, tr("the changed sources/boot.wim does not verify"));
    written.reset();
    auto values = labConfigOfWim(outPath, tempDir, image);
    for (const char* name : bypassValues)
        if (values[name] != 1)
            fail(ExitCode::BadSource,
                 fill(tr("the changed sources/boot.wim lacks {value} in {image}"), {{"value", name}, {"image", where}}));
    return image;
}

} // namespace bootwimpatcher
