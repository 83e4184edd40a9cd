#include "app/MyException.h"

#include <cstring>
#include <sstream>

namespace En {

MyException::MyException(const std::string& message) : message(message) {}

MyException::~MyException() = default;

const char* MyException::what() const noexcept { return message.c_str(); }

void raiseProgramErrorAt(const char* file, unsigned line, const std::string& description)
{
    // The build may pass an absolute or relative path; the message names the file alone.
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;

    std::ostringstream text;
    text << "Error from '" << name << "' at line " << line << "\nDescription: " << description;
    throw MyException(text.str());
}

} // namespace En
