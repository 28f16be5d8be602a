#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mrd {

/// The PNG file of RGBA8 pixels with straight alpha, top row first. Empty when a side is 0, when
/// `rgba` isn't exactly width x height x 4 bytes, or when it is too large for one chunk.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

} // namespace mrd

namespace quest {

/// Turns premultiplied RGBA8, as the painter gives it, into straight alpha.
void unpremultiplyAlpha(std::span<uint8_t> rgba);

} // namespace quest
