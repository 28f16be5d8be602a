/*
 * Loads little-endian values out of raw memory, and views memory as text or bytes without copying
 * or owning it.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace mrd {

static_assert(std::endian::native == std::endian::little, "every file format is little-endian");

/// A little-endian value at any alignment.
template <class T>
T loadLittle(const uint8_t* bytes) {
    T value;
    // A cast pointer would be undefined behaviour at a misaligned address; T must be trivially
    // copyable.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace mrd
