#pragma once
// Checked arithmetic on the x87 extended format (long double on x86-64 GCC).
//
// Every operation that can fault tests its operands (or, for overflow, its
// result) right where it happens and throws EInvalidFloatOperation,
// EZeroDivide or EOverflow. Nothing relies on FPU traps or signals, so no NaN
// or infinity ever flows on and the first fault in evaluation order is the one
// reported.
// The functions are inline because the projection calls them per pixel.
#include <cmath>
#include <cstdint>

namespace gyrelle {

using Extended = long double;
static_assert(sizeof(Extended) >= 10 && __LDBL_MANT_DIG__ == 64,
              "Extended must be the x87 80-bit format");

[[noreturn]] void raiseInvalidFloatOperation();
[[noreturn]] void raiseZeroDivide();
[[noreturn]] void raiseOverflow();

namespace xm {

inline constexpr Extended kTwo63 = 9223372036854775808.0L;
// -(2^63 + 1) is exact in a 64-bit significand; anything above it truncates into range.
inline constexpr Extended kBelowMinInt64 = -9223372036854775809.0L;

inline Extended checkedResult(Extended r)
{
    if (std::isinf(r)) raiseOverflow();
    return r;
}

inline Extended Add(Extended a, Extended b) { return checkedResult(a + b); }
inline Extended Sub(Extended a, Extended b) { return checkedResult(a - b); }
inline Extended Mul(Extended a, Extended b) { return checkedResult(a * b); }

inline Extended Div(Extended a, Extended b)
{
    if (b == 0) {
        if (a == 0) raiseInvalidFloatOperation();
        raiseZeroDivide();
    }
    return checkedResult(a / b);
}

// Correctly rounded; a negative operand is an invalid operation.
inline Extended Sqrt(Extended a)
{
    if (a < 0) raiseInvalidFloatOperation();
    return sqrtl(a);
}

// Beyond 2^63 the argument reduction has no meaning left; such arguments give 0.
inline Extended Sin(Extended a) { return fabsl(a) >= kTwo63 ? 0.0L : sinl(a); }
inline Extended Cos(Extended a) { return fabsl(a) >= kTwo63 ? 0.0L : cosl(a); }
// Sin(a) and Cos(a) with one argument reduction: glibc's sincosl shares
// sinl's and cosl's reduction and kernels, so the values are theirs bit for
// bit (ExtendedMathTest holds it to that), at little more than half the cost.
inline void SinCos(Extended a, Extended& sine, Extended& cosine)
{
    if (fabsl(a) >= kTwo63) {
        sine = cosine = 0.0L;
        return;
    }
    sincosl(a, &sine, &cosine);
}
inline Extended Tan(Extended a) { return checkedResult(tanl(a)); }

// The angle of the point (x, y) in [-pi, pi]; y comes first.
inline Extended ArcTan2(Extended y, Extended x) { return atan2l(y, x); }

// Not clamped: |z| beyond 1 is an invalid operation at the square root.
inline Extended ArcSin(Extended z) { return ArcTan2(z, Sqrt(Sub(1.0L, Mul(z, z)))); }

// Toward zero, into a 64-bit integer.
inline int64_t Trunc(Extended v)
{
    if (!(v > kBelowMinInt64 && v < kTwo63)) raiseInvalidFloatOperation();
    return static_cast<int64_t>(v);
}

// To nearest, halves to even, into a 64-bit integer.
inline int64_t Round(Extended v)
{
    const Extended r = nearbyintl(v);
    if (!(r >= -kTwo63 && r < kTwo63)) raiseInvalidFloatOperation();
    return static_cast<int64_t>(r);
}

// The store of an extended value into a double: to nearest, ties to even.
inline double Dbl(Extended v)
{
    const double d = static_cast<double>(v);
    if (std::isinf(d) && !std::isinf(v)) raiseOverflow();
    return d;
}

} // namespace xm
} // namespace gyrelle
