// The GUI's classifier of the installer's output lines, on any bytes.
#include "process/ProgressLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const ProgressLine parsed = ProgressLine::classify(line);
    switch (parsed.kind) {
    case ProgressLine::Kind::Ignored:
        if (!line.empty() && line.back() != '%')
            std::abort(); // only empty lines and bad percentages are dropped
        break;
    case ProgressLine::Kind::Percentage:
        if (line.back() != '%' || parsed.value > 99)
            std::abort();
        break;
    case ProgressLine::Kind::Pulse:
        if (line != "pulse")
            std::abort();
        break;
    case ProgressLine::Kind::Text:
        if (line.empty() || line.back() == '%' || line == "pulse")
            std::abort();
        break;
    }
    return 0;
}
