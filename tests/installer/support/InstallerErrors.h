#ifndef QUILLON_TESTS_INSTALLERERRORS_H
#define QUILLON_TESTS_INSTALLERERRORS_H

#include "installer/base/InstallerError.h"

#include <functional>
#include <string>

/// Runs `body`, expecting an InstallerError with `expected` (a test failure
/// otherwise); returns its message.
std::string messageOf(const std::function<void()>& body, ExitCode expected);

/// Runs `action`; the exit code of the InstallerError it threw (its message
/// in `message`), or Success.
ExitCode codeOf(const std::function<void()>& action, std::string* message = nullptr);

#endif
