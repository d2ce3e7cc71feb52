/*
 * Checks the conversions between numbers and texts: floats in both directions with a chosen
 * decimal separator, integers in both directions without one. The float tests share a fixture that
 * holds the separator and passes it to the library's functions, so changing it midway changes what
 * later calls write and accept. Accepted texts are compared with exact values, and refused ones
 * must raise EConvertError with a message that quotes the whole text. Tables of cases carry most
 * of the rules, with the boundary values standing next to each other.
 */
#include "commands/DecimalSeparator.h"
#include "commands/NumberText.h"
#include "platform/Exceptions.h"
#include "platform/ExtendedMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

using namespace gyrelle;

namespace {

// Each test starts with "." and may switch to another separator; the
// conversions below take the one in force.
class WithSeparator : public ::testing::Test {
protected:
    void SetDecimalSeparator(const std::string& text) { separator_ = DecimalSeparator(text); }
    // The gyrelle:: qualifier is needed: inside the class this member hides the free function of
    // the same name.
    Extended StrToFloat(const std::string& text) const { return gyrelle::StrToFloat(text, separator_); }
    std::string FloatToStr(Extended value) const { return gyrelle::FloatToStr(value, separator_); }
    std::string floatError(const std::string& text) const;

private:
    DecimalSeparator separator_;
};

// Runs f and returns the message of the EConvertError it throws. Without a throw it returns a
// marker that matches no expected message, so a text wrongly accepted fails the comparison. Any
// other exception type passes through and fails the test.
template <class F>
std::string convertErrorOf(F&& f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.message();
    }
    return "(no EConvertError)";
}

std::string WithSeparator::floatError(const std::string& text) const
{
    // This calls the member StrToFloat, so the text is read with the fixture's current separator.
    return convertErrorOf([&] { StrToFloat(text); });
}

std::string intError(const std::string& text)
{
    return convertErrorOf([&] { StrToInt(text); });
}

} // namespace

// ---------------------------------------------------------------- FloatToStr

using FloatToStrTest = WithSeparator;

TEST_F(FloatToStrTest, WritesFifteenDigitsInFixedOrScientificNotation)
{
    SetDecimalSeparator(",");
    const struct {
        Extended value;
        const char* text;
    } cases[] = {
        // The start angles as the window computes them, as extended quotients.
        {271.0L / 10, "27,1"},
        {1229.0L / 10, "122,9"},
        {3471.0L / 10, "347,1"},
        {3600.0L / 10, "360"},
        {1.0L / 3, "0,333333333333333"},
        {2.0L / 3, "0,666666666666667"},
        {0.00001L, "1E-5"},
        {0.000015L, "1,5E-5"},
        {0.0001L, "0,0001"}, // e = -3, the last fixed one
        {0.00123L, "0,00123"},
        {1e15L, "1E15"},
        {1e14L, "100000000000000"},
        {999999999999999.0L, "999999999999999"}, // e = 15, the last fixed one
        {123456789012345678.0L, "1,23456789012346E17"},
        {0.0L, "0"},
        {-0.0L, "0"},
        {-2.5L, "-2,5"},
        {0.5L, "0,5"},
        {100.0L, "100"},
        {-1e-10L, "-1E-10"},
        {1e100L, "1E100"},
    };
    // The expected text is also the failure label, since the value alone would not show which row
    // of the table went wrong.
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST_F(FloatToStrTest, RoundsHalfUpOnTheExactSixteenthDigit)
{
    SetDecimalSeparator(",");
    // 2.41421356237309492343...: the sixteenth digit is 4 with 9s after it. A
    // sixteen-digit rounding first would turn it into 5 and end in ...31.
    EXPECT_EQ(FloatToStr(static_cast<Extended>(1.0 + std::sqrt(2.0))), "2,41421356237309");
    // Exact binary values: a 5 in the sixteenth place with nothing after it
    // rounds up (away from zero for negatives too), a 4 rounds down.
    EXPECT_EQ(FloatToStr(100000000000000.5L), "100000000000001");
    EXPECT_EQ(FloatToStr(-100000000000000.5L), "-100000000000001");
    EXPECT_EQ(FloatToStr(100000000000000.4375L), "100000000000000");
    // The carry runs through all fifteen digits into a new one and moves the
    // value over the fixed/scientific limit.
    EXPECT_EQ(FloatToStr(999999999999999.5L), "1E15");
    // Here the sixteenth digit is 4, so the fifteen nines stay and the value remains in fixed
    // notation.
    EXPECT_EQ(FloatToStr(999999999999999.4L), "999999999999999");
    EXPECT_EQ(FloatToStr(0.99999999999999995L), "1");
    // The notation has to be chosen after rounding. Unrounded, this value is 0.99... times 10 to
    // the power -4 and would be scientific; the carry makes it 0.1 times 10 to the power -3, which
    // is the last fixed exponent.
    EXPECT_EQ(FloatToStr(0.000099999999999999995L), "0,0001");
}

TEST_F(FloatToStrTest, CoversTheWholeExtendedRange)
{
    SetDecimalSeparator(",");
    // The three limits are those of the 80-bit extended type, down to its smallest subnormal. A
    // long double of another format would give other texts.
    EXPECT_EQ(FloatToStr(LDBL_MAX), "1,18973149535723E4932");
    EXPECT_EQ(FloatToStr(LDBL_MIN), "3,36210314311209E-4932");
    EXPECT_EQ(FloatToStr(LDBL_TRUE_MIN), "3,64519953188247E-4951");
}

TEST_F(FloatToStrTest, UsesTheCurrentSeparatorWhateverItsLength)
{
    EXPECT_EQ(FloatToStr(271.0L / 10), "27.1");
    SetDecimalSeparator("\u066B"); // Arabic decimal separator, two bytes
    EXPECT_EQ(FloatToStr(271.0L / 10), "27\u066B" "1");
    // In scientific notation the separator goes into the mantissa only; the exponent stays a plain
    // integer.
    EXPECT_EQ(FloatToStr(2.5e-7L), "2\u066B" "5E-7");
}

TEST_F(FloatToStrTest, ReadsBackToTheSameFifteenDigits)
{
    SetDecimalSeparator(",");
    for (Extended v : {1.0L / 7, 355.0L / 113, 6.02214076e23L, 1.602176634e-19L, -4.0L / 9}) {
        const std::string text = FloatToStr(v);
        // The texts are compared, not the values: fifteen digits cannot hold a 64-bit significand,
        // so 1/7 read back from 0,142857142857143 is a slightly different number that still prints
        // the same.
        EXPECT_EQ(FloatToStr(StrToFloat(text)), text);
    }
}

// ---------------------------------------------------------------- StrToFloat

using StrToFloatTest = WithSeparator;

TEST_F(StrToFloatTest, ReadsTheAcceptedForms)
{
    SetDecimalSeparator(",");
    const struct {
        const char* text;
        Extended value;
    } cases[] = {
        {"27,1", 27.1L},
        {"  27,1  ", 27.1L},
        {"-5,25", -5.25L},
        {"+3", 3.0L},
        {"0,1", 0.1L}, // correctly rounded to extended, not to double
        {",", 0.0L},
        {" , ", 0.0L},
        {"-,", 0.0L},
        {"5,", 5.0L},
        {",5", 0.5L},
        {"1E3", 1000.0L},
        {"1e+3", 1000.0L},
        {"2,5e-2", 0.025L},
        {",5E1", 5.0L},
        {",E2", 0.0L},
        {"7E0000000000000000000000002", 700.0L},
        {"0000000000000000000000000001", 1.0L},
        {"3,14159265358979323846264338327950288", 3.14159265358979323846264338327950288L},
        {"1E4932", 1e4932L},
        {"1,18973149535723176502E4932", LDBL_MAX},
        {"1E-4940", 1e-4940L}, // subnormal
        {"1E-5000", 0.0L},     // underflow is no error
    };
    for (const auto& c : cases) {
        // Caught inside the loop, so that one refused text is reported by name and the remaining
        // cases still run.
        try {
            EXPECT_EQ(StrToFloat(c.text), c.value) << '"' << c.text << '"';
        } catch (const std::exception& e) {
            ADD_FAILURE() << '"' << c.text << "\": " << e.what();
        }
    }
    // The table cannot show this, because -0.0 and 0.0 compare equal; only the sign bit tells that
    // the minus was kept.
    EXPECT_TRUE(std::signbit(StrToFloat("-,")));
}

TEST_F(StrToFloatTest, RejectsEverythingElseWithTheTextAsTyped)
{
    SetDecimalSeparator(",");
    // Spaces may surround a number but tabs may not, and no space may stand inside it. Overflow is
    // refused, unlike underflow: "1,2E4932" lies just above the largest extended value, about
    // 1,1897E4932. The last text uses a separator that is not the one in force.
    const char* rejected[] = {
        "", " ", "\t1", "1\t", "+", "-", "+-1", "--1", "- 1", "1 000", "1,2,3",
        "1.5", "E5", "1E", "1E+", "1E 5", "1E5,5", "1,5x", "0x10", "$10", "inf",
        "nan", "1E5000", "-1E5000", "1,2E4932", "\u066B5",
    };
    for (const std::string text : rejected) {
        EXPECT_EQ(floatError(text), "'" + text + "' n'est pas une valeur en virgule flottante correcte")
            << '"' << text << '"';
    }
    // The spaces alone would be accepted; the full stop causes the refusal, and the message still
    // quotes the text untrimmed.
    EXPECT_EQ(floatError(" 1.5 "), "' 1.5 ' n'est pas une valeur en virgule flottante correcte");
}

TEST_F(StrToFloatTest, AcceptsOnlyTheCurrentSeparator)
{
    EXPECT_EQ(StrToFloat("1.5"), 1.5L);
    EXPECT_EQ(floatError("1,5"), "'1,5' n'est pas une valeur en virgule flottante correcte");
    SetDecimalSeparator(",");
    EXPECT_EQ(StrToFloat("1,5"), 1.5L);
    EXPECT_EQ(floatError("1.5"), "'1.5' n'est pas une valeur en virgule flottante correcte");
    SetDecimalSeparator("\u066B");
    EXPECT_EQ(StrToFloat("1\u066B" "5"), 1.5L);
    // A lone separator reads as zero, as "," does above, even when it takes two bytes.
    EXPECT_EQ(StrToFloat("\u066B"), 0.0L);
}

// ---------------------------------------------------------------- StrToInt

TEST(StrToIntTest, ReadsDecimalAndHexadecimalForms)
{
    // Decimal texts must fit the signed 32-bit range, while hexadecimal ones give a 32-bit
    // pattern: $FFFFFFFF is -1 and $80000000 is INT32_MIN. A minus sign then negates the pattern,
    // so -$FFFFFFFF becomes 1. The prefix may be $, x or 0x in either case.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"+000000000002147483647", INT32_MAX},
        {"$FF", 255},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x1F", 31},
        {"0X1f", 31},
        {"  $7FFFFFFF", INT32_MAX},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$000000001", 1}, // leading zeros are not significant
        {"0x00000000FFFFFFFE", -2},
        {"-$10", -16},
        {"-$80000000", INT32_MIN}, // the negated pattern wraps in 32 bits
        {"-$FFFFFFFF", 1},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
        } catch (const std::exception& e) {
            ADD_FAILURE() << '"' << c.text << "\": " << e.what();
        }
    }
}

TEST(StrToIntTest, RejectsEverythingElseWithTheTextAsTyped)
{
    // Leading spaces are accepted but trailing ones are not, which differs from StrToFloat.
    // Decimal texts fail one step outside the range at either end. Hexadecimal ones fail at a
    // ninth significant digit, as in $100000000, and "00x1" fails because the prefix takes a
    // single zero.
    const char* rejected[] = {
        "", " ", "+", "-", "12 ", "12a", "1,0", "1.0", "\t1", "+-1", "- 1",
        "2147483648", "-2147483649", "99999999999999999999", "$100000000",
        "$123456789", "$", "x", "0x", "$G", "0x-1", "00x1", "$ 1", "1E3",
    };
    for (const std::string text : rejected) {
        EXPECT_EQ(intError(text), "'" + text + "' n'est pas une valeur entière correcte")
            << '"' << text << '"';
    }
}

TEST(IntToStrTest, WritesDecimalDigitsWithAMinusSign)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-1), "-1");
    // One more than INT32_MAX: the parameter has to be wider than 32 bits for this to come out
    // positive.
    EXPECT_EQ(IntToStr(2147483648LL), "2147483648");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
    // INT64_MIN has no positive counterpart in 64 bits, so an implementation that simply negated
    // the value before writing its digits would overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}
