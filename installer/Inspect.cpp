/*
 * Builds the whole report before printing, so an InstallerError while reading the medium leaves
 * `out` untouched and ends as a message on `err` and the exit code.
 */
#include "installer/Inspect.h"

#include "installer/InstallerError.h"
#include "installer/MediaInfo.h"
#include "installer/UdfSource.h"

int inspectMedium(const std::string& source, bool machine, std::FILE* out, std::FILE* err)
{
    try {
        UdfSource medium(source);
        MediaInfo info = MediaInfo::inspect(medium);
        std::string text = machine ? info.machineText() : info.humanText();
        std::fputs(text.c_str(), out);
        std::fflush(out);
        return 0;
    } catch (const InstallerError& error) {
        std::fprintf(err, "Error: %s\n", error.what());
        return int(error.code());
    }
}
