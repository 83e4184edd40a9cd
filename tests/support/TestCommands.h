#ifndef QUILLON_TESTS_TESTCOMMANDS_H
#define QUILLON_TESTS_TESTCOMMANDS_H

// Outside commands for the tests that check our output with other tools.

#include "app/shellQuote.h"

#include <string>
#include <vector>

/// Runs `command` through the shell and returns its standard output. With
/// `status`, sets it to the exit status (128 + signal when killed); without,
/// throws std::runtime_error (with the output) when the command fails.
std::string runCommand(const std::string& command, int* status = nullptr);

/// The lines of `text`, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

/// What `losetup -j` lists over `backing` once the kernel has let go of the
/// devices detached from it: a detached device stays listed while anything
/// still has it open, so this polls until none is left or `seconds` pass.
/// Only devices over `backing` are looked at; others belong to other tests.
std::string loopDevicesLeftOver(const std::string& backing, int seconds = 20);

#endif
