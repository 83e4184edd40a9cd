#include "app/shellQuote.h"
#include "app/stringConversions.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

TEST(ShellQuote, EveryByteStaysInOneWord)
{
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
        FILE* pipe = popen(("printf '%s' " + shellQuote(word)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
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
    // Not UTF-8: the text becomes empty rather than garbled.
    EXPECT_TRUE(fromUtf8("caf\xe9").empty());
    EXPECT_EQ(fromUtf8(std::string("a\0b", 3)).length(), 3u);
}

TEST(StringConversions, DecimalHasSignAndNoGrouping)
{
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(-5), "-5");
    EXPECT_EQ(decimal(1234567), "1234567");
}
