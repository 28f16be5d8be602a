/*
 * Fixes the interface's colours at compile time; the translucent backgrounds are all derived from
 * the one surface colour, so changing that changes them together.
 */
#pragma once

#include <cstdint>

/// The interface's colours: ARGB with straight alpha.
namespace quest::palette {

inline constexpr uint32_t kHeadline = 0xFFF7F5EF;
inline constexpr uint32_t kBody = 0xFFA3B3AA;
inline constexpr uint32_t kDim = 0xFF82958A;
inline constexpr uint32_t kAccent = 0xFFFF815C;
inline constexpr uint32_t kOnAccent = 0xFF101613;
inline constexpr uint32_t kDanger = 0xFFFF453A;
inline constexpr uint32_t kAmber = 0xFFFFC078;
inline constexpr uint32_t kGreen = 0xFF75E0B3;
inline constexpr uint32_t kBorder = 0xFF2C3831;
inline constexpr uint32_t kButton = 0xFF202B25;
inline constexpr uint32_t kSurface = 0xFF171F1B;

// The mask drops the old alpha and keeps red, green and blue: kSurface with 0xF5 gives 0xF5171F1B.
// `alpha` belongs in 0 to 255; higher bits are shifted out.
constexpr uint32_t withAlpha(uint32_t color, uint32_t alpha) {
    return (color & 0x00FFFFFF) | alpha << 24;
}

inline constexpr uint32_t kMenuBackground = withAlpha(kSurface, 0xF5);
inline constexpr uint32_t kLabelBackground = withAlpha(kSurface, 0xEB);
inline constexpr uint32_t kCardBackground = withAlpha(kSurface, 0xE0);

} // namespace quest::palette
