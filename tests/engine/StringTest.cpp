/*
 * Checks the text StringConverter::toString makes from reals and integers, and what
 * StringUtil::trim takes off a string. The larger tests are tables: a row holds the arguments and
 * the expected text, and a loop passes each row to the call under test. The rows do not depend on
 * each other and no engine object is set up, so a row can be added anywhere in its table.
 */
#include <Tarn/String.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Tarn;

TEST(StringConverter, RealFormatsLikeAStream)
{
    // Precision counts significant digits in the general format but digits after the point with
    // fixed or scientific, so 3.14159 at 2 gives "3.14". 1234567 has seven digits before the
    // point, more than the precision of 6, so it turns to an exponent. With internal, the fill
    // goes between sign and digits: "-2.5" padded to 6 becomes "-002.5".
    const struct {
        Real value;
        unsigned short precision;
        unsigned short width;
        char fill;
        std::ios::fmtflags flags;
        const char* expected;
    } cases[] = {
        {0.5f, 6, 0, ' ', {}, "0.5"},
        {1.0f / 3, 6, 0, ' ', {}, "0.333333"},
        {1.0f / 3, 3, 0, ' ', {}, "0.333"},
        {1234567.0f, 6, 0, ' ', {}, "1.23457e+06"},
        {2.0f, 6, 0, ' ', {}, "2"},
        {-0.25f, 6, 0, ' ', {}, "-0.25"},
        {2.5f, 6, 6, '*', {}, "***2.5"},
        {2.5f, 6, 6, '*', std::ios::left, "2.5***"},
        {-2.5f, 6, 6, '0', std::ios::internal, "-002.5"},
        {3.14159f, 2, 0, ' ', std::ios::fixed, "3.14"},
        {0.5f, 6, 0, ' ', std::ios::showpos, "+0.5"},
        {100.0f, 2, 0, ' ', std::ios::scientific, "1.00e+02"},
        {0.5f, 6, 2, ' ', {}, "0.5"}, // the width is a minimum
        {0.123456f, 6, 0, ' ', {}, "0.123456"},
        {0.7f, 0, 0, ' ', {}, "0.7"}, // precision 0 counts as 1 in the general format
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringConverter::toString(c.value, c.precision, c.width, c.fill, c.flags), c.expected)
            << "value " << c.value << " precision " << c.precision << " width " << c.width;
}

TEST(StringConverter, IntegersFormatLikeAStream)
{
    // The last row needs a long of more than 32 bits; with a narrower one the braces would reject
    // the value as narrowing.
    const struct {
        long value;
        unsigned short width;
        char fill;
        std::ios::fmtflags flags;
        const char* expected;
    } cases[] = {
        {42, 0, ' ', {}, "42"},
        {42, 5, '0', {}, "00042"},
        {-7, 4, ' ', std::ios::left, "-7  "},
        {42, 0, ' ', std::ios::showpos, "+42"},
        // setf adds to the stream's own dec flag, and dec together with hex reads as decimal, as in a stream.
        {255, 6, '.', std::ios::hex, "...255"},
        {-123456789012L, 0, ' ', {}, "-123456789012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringConverter::toString(c.value, c.width, c.fill, c.flags), c.expected) << c.value;
        // The row is repeated as int and as unsigned long only where both types hold the same
        // number: -7 would wrap as unsigned. With showpos the expected "+42" is read from its
        // second character, leaving "42".
        if (c.value >= 0 && c.value <= 1000) {
            EXPECT_EQ(StringConverter::toString(static_cast<int>(c.value), c.width, c.fill, c.flags), c.expected);
            // An unsigned value has no sign to show.
            const std::string unsignedText = (c.flags & std::ios::showpos) ? c.expected + 1 : c.expected;
            EXPECT_EQ(StringConverter::toString(static_cast<unsigned long>(c.value), c.width, c.fill, c.flags),
                      unsignedText);
        }
    }
}

TEST(StringConverter, PointerTakenAsLongGivesDistinctDecimalText)
{
    // Both variables are alive at once, so their addresses differ, and equal texts would mean that
    // digits were lost on the way.
    int a = 0, b = 0;
    const String ta = StringConverter::toString(reinterpret_cast<long>(&a), 0, ' ', std::ios::fmtflags());
    const String tb = StringConverter::toString(reinterpret_cast<long>(&b), 0, ' ', std::ios::fmtflags());
    EXPECT_EQ(ta, std::to_string(reinterpret_cast<long>(&a)));
    EXPECT_NE(ta, tb);
}

TEST(StringUtil, TrimRemovesBlanksFromChosenEnds)
{
    const struct {
        const char* input;
        bool left;
        bool right;
        const char* expected;
    } cases[] = {
        {"  a b \t\r\n", true, true, "a b"},
        {" \t\r\na b  ", true, false, "a b  "},
        {"  a b \n", false, true, "  a b"},
        {"  a  ", false, false, "  a  "},
        {" \t\r\n ", true, true, ""},
        {" \t\r\n ", true, false, ""},
        {" \t\r\n ", false, true, ""},
        {"", true, true, ""},
        {"abc", true, true, "abc"},
        {"\vabc\f", true, true, "\vabc\f"}, // only space, tab, CR and LF count
        {"x", true, true, "x"},
    };
    for (const auto& c : cases) {
        // trim changes its argument in place, so each row works on a fresh String.
        String s = c.input;
        StringUtil::trim(s, c.left, c.right);
        EXPECT_EQ(s, c.expected) << '"' << c.input << "\" left " << c.left << " right " << c.right;
    }
}

TEST(StringUtil, BlankIsEmpty)
{
    EXPECT_TRUE(StringUtil::BLANK.empty());
}

} // namespace
