#ifndef QUILLON_APP_SHELLQUOTE_H
#define QUILLON_APP_SHELLQUOTE_H

#include <string>

/// Quotes `word` as one POSIX shell word: enclosed in single quotes, every
/// single quote inside written as '\''. Every byte stays part of the word.
std::string shellQuote(const std::string& word);

#endif
