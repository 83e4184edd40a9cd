/*
 * Checks the helpers that carry text across borders: quoting for the shell, conversion between
 * UTF-8 bytes and toolkit strings, and numbers as text. Most tests compare with fixed tables; one
 * passes words through a real shell.
 */
#include "app/shellQuote.h"
#include "app/stringConversions.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

TEST(ShellQuote, EveryByteStaysInOneWord)
{
    // A single quote cannot stand inside single quotes, so it closes them, adds \' and opens them
    // again: it's becomes 'it', \' and 's'.
    const struct {
        std::string word;
        std::string quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"with space", "'with space'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$HOME `id` \"x\" ;rm", "'$HOME `id` \"x\" ;rm'"},
        {"line\nbreak", "'line\nbreak'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellQuote(c.word), c.quoted) << c.word;
}

// The shell itself is the judge: echoing the quoted word gives the word back.
TEST(ShellQuote, ShellReadsTheWordBack)
{
    const std::string words[] = {"it's", "a 'b' \"c\" $d `e` ;f &g |h \\i", "é ü 日本", "'"};
    for (const std::string& word : words) {
        // printf '%s' adds no line feed, so the output must equal the word byte for byte.
        FILE* pipe = popen(("printf '%s' " + shellQuote(word)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        // byte is an int so that EOF stays distinct from the byte 0xff.
        for (int byte; (byte = std::fgetc(pipe)) != EOF;)
            out.push_back(static_cast<char>(byte));
        pclose(pipe);
        EXPECT_EQ(out, word);
    }
}

TEST(StringConversions, Utf8BothWays)
{
    EXPECT_EQ(fromUtf8("S\xc3\xa9lection"), wxString::FromUTF8("Sélection"));
    EXPECT_EQ(toUtf8(wxString::FromUTF8("日本 é")), "日本 é");
    // The length is given because a plain literal would end at the NUL and leave one character.
    EXPECT_EQ(fromUtf8(std::string("a\0b", 3)).length(), 3u);
}

// Bytes that are not UTF-8 become U+FFFD, one per byte; the rest of the text stays.
TEST(StringConversions, InvalidBytesBecomeReplacementCharacters)
{
    // Replacement goes by bytes, not by sequences: e2 82, two bytes of an unfinished three, gives
    // two signs. The literal "a\x80" "b" is split because \x80b would be read as one escape.
    const struct {
        const char* name;
        std::string bytes;
        const char* shown; // UTF-8 of the expected text
    } cases[] = {
        {"Latin-1 byte", "caf\xe9 au lait", "caf\uFFFD au lait"},
        {"lone continuation byte", "a\x80" "b", "a\uFFFDb"},
        {"truncated sequence at the end", "end \xe2\x82", "end \uFFFD\uFFFD"},
        {"overlong slash", "\xc0\xaf/", "\uFFFD\uFFFD/"},
        {"surrogate", "\xed\xa0\x80x", "\uFFFD\uFFFD\uFFFDx"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"valid four-byte sign kept", "\xf0\x9f\x92\xbe \xff", "\U0001F4BE \uFFFD"},
        {"only invalid", "\xff\xfe", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromUtf8(c.bytes).utf8_string(), c.shown) << c.name;
}

// 1234567 would show a separator if the locale's grouping were applied.
TEST(StringConversions, DecimalHasSignAndNoGrouping)
{
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(-5), "-5");
    EXPECT_EQ(decimal(1234567), "1234567");
}
