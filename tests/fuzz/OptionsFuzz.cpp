// The installer's command line: arguments separated by NUL bytes. A command
// line is either parsed or refused with a one-line usage error.
#include "installer/base/InstallerError.h"
#include "installer/Options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size() && size > 0) {
        const std::size_t end = input.find('\0', start);
        arguments.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    try {
        Options::parse(arguments);
    } catch (const InstallerError& error) {
        // One line: the message is the whole output of a refused command line.
        const std::string message = error.what();
        if (error.code() != ExitCode::Usage || message.empty() || message.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
