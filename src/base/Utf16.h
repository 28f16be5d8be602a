#pragma once

// UTF-16 writes a code point beyond U+FFFF as a high surrogate and a low one, ten bits in each.
namespace mrd {

inline constexpr char32_t kSurrogateBits = 0x3FF;

constexpr bool isHighSurrogate(char32_t unit) {
    return (unit & ~kSurrogateBits) == 0xD800;
}

constexpr bool isLowSurrogate(char32_t unit) {
    return (unit & ~kSurrogateBits) == 0xDC00;
}

constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high & kSurrogateBits) << 10 | (low & kSurrogateBits));
}

} // namespace mrd
