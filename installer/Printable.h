#ifndef QUILLON_INSTALLER_PRINTABLE_H
#define QUILLON_INSTALLER_PRINTABLE_H

#include <string>

/// `text` (a user's argument) as a one-line message may show it: control
/// characters written as C escapes ("\n", "\t", "\x1b"), so a line end or a
/// terminal sequence in it cannot break the message, the terminal or the
/// GUI's line protocol. Other bytes are kept.
std::string printable(const std::string& text);

#endif
