#ifndef QUILLON_APP_MYEXCEPTION_H
#define QUILLON_APP_MYEXCEPTION_H

#include <exception>
#include <string>

namespace En {

/// The program's one error type: a preformatted byte-string message.
class MyException : public std::exception {
public:
    explicit MyException(const std::string& message);
    ~MyException() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

/// Builds "Error from '<file>' at line <line>\nDescription: <description>"
/// (file without its directory) and throws it as a MyException.
[[noreturn]] void raiseProgramErrorAt(const char* file, unsigned line, const std::string& description);

} // namespace En

/// Raises the program error, naming the source file and line of the call.
#define raiseProgramError(description) ::En::raiseProgramErrorAt(__FILE__, __LINE__, (description))

#endif
