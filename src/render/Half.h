#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace mrd {

/// IEEE single to half precision, rounding to nearest even. Whatever is too large, infinity
/// included, becomes the largest half of its sign; NaN stays NaN.
constexpr uint16_t floatToHalf(float value) {
    constexpr uint32_t kSign = 0x80000000, kInfinity = 0x7F800000, kHalfNan = 0x7E00;
    constexpr uint32_t kLargest = std::bit_cast<uint32_t>(65504.0f);
    constexpr uint32_t kSmallestNormal = std::bit_cast<uint32_t>(0x1p-14f);
    constexpr uint32_t kDroppedBits = 13, kRebias = (127 - 15) << 23;

    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t magnitude = std::min(bits & ~kSign, kLargest);

    const uint32_t odd = magnitude >> kDroppedBits & 1;
    const uint32_t belowHalfway = (1 << (kDroppedBits - 1)) - 1;
    const uint32_t normal = (magnitude - kRebias + belowHalfway + odd) >> kDroppedBits;

    // A float's step at 0.5 is that of the subnormal halves, so this sum does the rounding.
    const uint32_t subnormal = std::bit_cast<uint32_t>(std::bit_cast<float>(magnitude) + 0.5f) -
                               std::bit_cast<uint32_t>(0.5f);

    const uint32_t number = magnitude < kSmallestNormal ? subnormal : normal;
    return static_cast<uint16_t>((bits & kSign) >> 16 |
                                 ((bits & ~kSign) > kInfinity ? kHalfNan : number));
}

} // namespace mrd
