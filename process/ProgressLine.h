#ifndef QUILLON_PROCESS_PROGRESSLINE_H
#define QUILLON_PROCESS_PROGRESSLINE_H

#include <string>

/// One line of the installer's progress output, classified: kept apart from
/// the dialog that shows it so the protocol can be tested without a window.
struct ProgressLine {
    enum class Kind {
        Ignored,    ///< empty, or a percentage that does not parse
        Percentage, ///< "N%": `value` holds N, capped at 99 (no lower bound)
        Pulse,      ///< exactly "pulse"
        Text,       ///< anything else: shown and logged
    };

    Kind kind = Kind::Ignored;
    long value = 0;

    static ProgressLine classify(const std::string& line);
};

#endif
