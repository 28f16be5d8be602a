#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

// The readers take these for every splat: MinGW's expf and exp go through the x87 unit, at many
// times the cost.
namespace mrd {
namespace detail {

// Beyond these e^x is infinite or rounds to zero as a float, and 2^n stays a normal double.
inline constexpr double kHighestExponent = 89, kLowestExponent = -104;

// e^x = 2^n (1 + m), with |m| small, for x between the two bounds above.
struct Exponent {
    double power; // 2^n
    double m;
};

inline Exponent splitExponential(double x) {
    constexpr double kLog2E = 1.4426950408889634, kLn2 = 0.6931471805599453;
    // With |r| <= ln 2 / 2, eight terms of the series for e^r - 1 leave less than 1e-8.
    constexpr double kInverseFactorials[] = {1,         1.0 / 2,   1.0 / 6,    1.0 / 24,
                                             1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320};
    // Rounded by conversion, which is an instruction: MinGW's nearbyint is a call to the x87 unit.
    const int n = int(x * kLog2E + (x < 0 ? -0.5 : 0.5));
    const double r = x - n * kLn2;
    double series = 0;
    for (int k = std::size(kInverseFactorials) - 1; k >= 0; --k) {
        series = series * r + kInverseFactorials[k];
    }
    constexpr int kExponentShift = 52, kExponentBias = 1023;
    return {std::bit_cast<double>(uint64_t(n + kExponentBias) << kExponentShift), series * r};
}

} // namespace detail

/// e^x, rounded to a float, within an ulp of the exact value: infinity above the float range,
/// subnormals and zero below it, and NaN for NaN.
inline float exponential(double x) {
    if (!(x < detail::kHighestExponent)) return x > 0 ? INFINITY : float(x); // NaN stays NaN
    if (x < detail::kLowestExponent) return 0;
    const auto [power, m] = detail::splitExponential(x);
    return float(power * (1 + m));
}

/// e^x - 1 as exponential gives e^x, and as precise near 0.
inline float exponentialMinusOne(double x) {
    if (!(x < detail::kHighestExponent)) return x > 0 ? INFINITY : float(x);
    if (x < detail::kLowestExponent) return -1;
    const auto [power, m] = detail::splitExponential(x);
    return float(power == 1 ? m : power * (1 + m) - 1);
}

} // namespace mrd
