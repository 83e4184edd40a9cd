#include "installer/InspectCommand.h"

#include "installer/base/InstallerError.h"
#include "installer/medium/MediumFacts.h"
#include "installer/medium/UdfSource.h"

int inspectCommand(const std::string& source, InspectFormat format, std::FILE* out, std::FILE* err)
{
    try {
        UdfSource medium(source);
        MediumFacts facts = MediumFacts::inspect(medium);
        std::string text = format == InspectFormat::Machine ? facts.machineText() : facts.humanText();
        std::fputs(text.c_str(), out);
        std::fflush(out);
        return 0;
    } catch (const InstallerError& error) {
        std::fprintf(err, "Error: %s\n", error.what());
        return int(error.code());
    }
}
