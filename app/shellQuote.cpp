/*
 * Wraps a word for the shell: `it's` becomes `'it'\''s'`, closing and reopening around the quote.
 */
#include "app/shellQuote.h"

std::string shellQuote(const std::string& word)
{
    std::string quoted;
    quoted.reserve(word.size() + 2);
    quoted += '\'';
    for (const char byte : word) {
        if (byte == '\'')
            quoted += "'\\''";
        else
            quoted += byte;
    }
    quoted += '\'';
    return quoted;
}
