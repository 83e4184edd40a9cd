// The installer's progress lines, classified as the installation dialog uses them.
#include "process/ProgressLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = ProgressLine::Kind;

// Lets a failed check print "Pulse" against "Text" rather than a bare enum value. The switch has
// no default, so compilers can warn when a new Kind lacks a name.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Ignored: return "Ignored";
    case Kind::Percentage: return "Percentage";
    case Kind::Pulse: return "Pulse";
    case Kind::Text: return "Text";
    }
    return "?";
}

TEST(ProgressLine, ClassifiesEachKindOfLine)
{
    using namespace std::string_literals;
    // A final percent sign settles the branch: the rest must parse wholly as a base 10 long, or
    // the line is ignored rather than shown as text. Values are capped above only, so "250%" gives
    // 99 but "-5%" stays -5. The s suffix keeps embedded NULs, which a plain literal would cut
    // off. Split literals end an escape early: joined, "\0" and "2" would read as the single octal
    // escape \02, and \xa9 would swallow the following e.
    const struct {
        const char* name;
        std::string line;
        Kind kind;
        long value; // checked for percentages only
    } cases[] = {
        {"empty", "", Kind::Ignored, 0},
        {"plain percentage", "42%", Kind::Percentage, 42},
        {"zero", "0%", Kind::Percentage, 0},
        {"99 stays", "99%", Kind::Percentage, 99},
        {"100 capped at 99", "100%", Kind::Percentage, 99},
        {"250 capped at 99", "250%", Kind::Percentage, 99},
        {"no lower bound", "-5%", Kind::Percentage, -5},
        {"plus sign accepted by ToLong", "+7%", Kind::Percentage, 7},
        {"leading blank skipped by ToLong", " 42%", Kind::Percentage, 42},
        {"percent sign alone", "%", Kind::Ignored, 0},
        {"letters", "abc%", Kind::Ignored, 0},
        {"fraction", "12.5%", Kind::Ignored, 0},
        {"blank before the sign", "42 %", Kind::Ignored, 0},
        {"digits then letters", "42a%", Kind::Ignored, 0},
        {"hexadecimal is not base 10", "0x10%", Kind::Ignored, 0},
        {"two percent signs", "42%%", Kind::Ignored, 0},
        {"overflows long", "99999999999999999999999%", Kind::Ignored, 0},
        {"NUL inside the number", "4\0" "2%"s, Kind::Ignored, 0},
        {"invalid UTF-8 before the sign", "4\xff%", Kind::Ignored, 0},
        {"percent sign not last", "42% done", Kind::Text, 0},
        {"pulse", "pulse", Kind::Pulse, 0},
        {"capital Pulse", "Pulse", Kind::Text, 0},
        {"pulse and a blank", "pulse ", Kind::Text, 0},
        {"blank and pulse", " pulse", Kind::Text, 0},
        {"pulse and a NUL", "pulse\0"s, Kind::Text, 0},
        {"text", "Copying files...", Kind::Text, 0},
        {"text with a NUL", "a\0b"s, Kind::Text, 0},
        {"invalid UTF-8 text", "\xff\xfe copy", Kind::Text, 0},
        {"non-ASCII text", "Copie termin\xc3\xa9" "e", Kind::Text, 0},
    };
    for (const auto& c : cases) {
        const ProgressLine result = ProgressLine::classify(c.line);
        EXPECT_STREQ(kindName(result.kind), kindName(c.kind)) << "case: " << c.name;
        // The zeros in the other rows are fillers, so value is not compared for those kinds.
        if (c.kind == Kind::Percentage) {
            EXPECT_EQ(result.value, c.value) << "case: " << c.name;
        }
    }
}

} // namespace
