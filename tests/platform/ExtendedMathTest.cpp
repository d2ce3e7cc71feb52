/*
 * Checks extended-precision arithmetic in which faults surface as exceptions instead of infinities
 * or NaNs. Tables of small lambdas go through one helper that demands the exception type and its
 * text, and the other tests pin exact results at the range limits, at rounding ties and for very
 * large angles. Several expected values rely on long double having a 64-bit significand.
 */
#include "platform/Exceptions.h"
#include "platform/ExtendedMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace gyrelle;
using namespace gyrelle::xm;

namespace {

struct FaultCase {
    const char* what;
    std::function<void()> run;
    const char* message;
};

// Failures are recorded with ADD_FAILURE and EXPECT, so the remaining cases of a table still run.
// The handler for E must stay first, or the general one would report the right exception as wrong.
template <class E>
void expectFault(const FaultCase& c)
{
    try {
        c.run();
        ADD_FAILURE() << c.what << ": no fault";
    } catch (const E& e) {
        EXPECT_EQ(e.message(), c.message) << c.what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.what << ": wrong exception " << e.what();
    }
}

constexpr const char* kInvalid = "Opération en virgule flottante incorrecte";
constexpr const char* kZero = "Division par zéro en virgule flottante";
constexpr const char* kOverflow = "Débordement en virgule flottante";

} // namespace

TEST(ExtendedMath, EveryFaultRaisesItsExceptionWithItsText)
{
    const Extended huge = LDBL_MAX;
    // 2^63 - 0.5 is exact in extended precision and lies halfway between 2^63 - 1, which is odd,
    // and 2^63. Half-to-even picks 2^63, one past the largest int64_t.
    for (const FaultCase& c : std::initializer_list<FaultCase>{
             {"0/0", [] { Div(0.0L, 0.0L); }, kInvalid},
             {"sqrt(-1)", [] { Sqrt(-1.0L); }, kInvalid},
             {"sqrt(-tiny)", [] { Sqrt(-LDBL_TRUE_MIN); }, kInvalid},
             {"arcsin beyond 1", [] { ArcSin(1.0L + LDBL_EPSILON); }, kInvalid},
             {"trunc 2^63", [] { Trunc(kTwo63); }, kInvalid},
             {"trunc -(2^63+1)", [] { Trunc(kBelowMinInt64); }, kInvalid},
             {"round 2^63 - 0.5 goes to 2^63", [] { Round(kTwo63 - 0.5L); }, kInvalid},
             {"round -(2^63 + 1)", [] { Round(kBelowMinInt64); }, kInvalid},
         })
        expectFault<EInvalidFloatOperation>(c);
    for (const FaultCase& c : std::initializer_list<FaultCase>{
             {"1/0", [] { Div(1.0L, 0.0L); }, kZero},
             {"-1/-0", [] { Div(-1.0L, -0.0L); }, kZero},
         })
        expectFault<EZeroDivide>(c);
    // 1e309 is an ordinary extended value; only narrowing it to double, whose maximum is about
    // 1.8e308, overflows.
    for (const FaultCase& c : std::initializer_list<FaultCase>{
             {"max*2", [huge] { Mul(huge, 2.0L); }, kOverflow},
             {"max+max", [huge] { Add(huge, huge); }, kOverflow},
             {"max/0.5", [huge] { Div(huge, 0.5L); }, kOverflow},
             {"store 1e309", [] { Dbl(1e309L); }, kOverflow},
             {"store -1e309", [] { Dbl(-1e309L); }, kOverflow},
         })
        expectFault<EOverflow>(c);
}

TEST(ExtendedMath, FirstFaultInEvaluationOrderWins)
{
    // The division by zero comes before the square root of a negative number.
    try {
        // If Div returned infinity, Sqrt would receive minus infinity and raise
        // EInvalidFloatOperation, which the handler below does not catch.
        Sqrt(Sub(0.0L, Div(1.0L, 0.0L)));
        FAIL();
    } catch (const EZeroDivide&) {
    }
}

TEST(ExtendedMath, TruncAndRoundAtTheEdgesOfTheRange)
{
    EXPECT_EQ(Trunc(kTwo63 - 1.0L), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Trunc(-kTwo63), std::numeric_limits<int64_t>::min());
    // Near 2^63 extended values are 1 apart, so this subtraction is a tie that rounds back to
    // -2^63 before Trunc sees it.
    EXPECT_EQ(Trunc(-kTwo63 - 0.5L), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Trunc(-2.9L), -2);
    EXPECT_EQ(Trunc(2.9L), 2);
    EXPECT_EQ(Round(-kTwo63), std::numeric_limits<int64_t>::min());
}

TEST(ExtendedMath, RoundTakesHalvesToEven)
{
    const struct { Extended v; int64_t r; } cases[] = {
        {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
        {12.5L, 12}, {87.5L, 88}, {2.4999999L, 2}, {2.5000001L, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Round(c.v), c.r) << static_cast<double>(c.v);
}

TEST(ExtendedMath, SineAndCosineOfHugeArgumentsAreZero)
{
    EXPECT_EQ(Sin(kTwo63), 0.0L);
    EXPECT_EQ(Cos(-kTwo63), 0.0L);
    // The cut-off lies at magnitude 2^63: 2^62 is still evaluated.
    EXPECT_NE(Sin(kTwo63 / 2), 0.0L);
}

// The projection forms each column's sine and cosine together; they must be
// the very values Sin and Cos give, over every size of argument the mapping
// can meet (column angles of a few turns, and absurd ones).
TEST(ExtendedMath, SinCosGivesSinAndCosBitForBit)
{
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> turns(-20, 20);
    std::uniform_int_distribution<int> scale(-70, 70);
    for (int i = 0; i < 300000; ++i) {
        // Odd rounds stay within ±20; even ones are scaled by 2^-70 to 2^70, reaching both tiny
        // angles and those past 2^63.
        const Extended a = i % 2 ? Extended(turns(rng)) : ldexpl(turns(rng), scale(rng));
        Extended sine, cosine;
        SinCos(a, sine, cosine);
        const Extended s = Sin(a), c = Cos(a);
        // The 80-bit value fills 10 bytes; the rest of a long double is padding with no defined
        // content. Comparing bytes also tells -0 from +0, which == would not.
        ASSERT_EQ(std::memcmp(&sine, &s, 10), 0) << double(a);
        ASSERT_EQ(std::memcmp(&cosine, &c, 10), 0) << double(a);
    }
}

TEST(ExtendedMath, StoreIntoDoubleRoundsToNearestEven)
{
    // 1 + 2^-53 lies halfway between two doubles and goes to the even one.
    EXPECT_EQ(Dbl(1.0L + 0x1p-53L), 1.0);
    EXPECT_EQ(Dbl(1.0L + 0x1p-53L + 0x1p-60L), 1.0 + 0x1p-52);
    EXPECT_EQ(Dbl(1e-320L), 1e-320); // underflow is not a fault
}

TEST(ExtendedMath, ArcSinIsArcTan2OfTheSquareRoot)
{
    EXPECT_EQ(ArcSin(1.0L), atan2l(1.0L, 0.0L));
    // 0.25 is 0.5 squared without rounding, so exact equality is a fair demand.
    EXPECT_EQ(ArcSin(0.5L), atan2l(0.5L, sqrtl(1.0L - 0.25L)));
}
