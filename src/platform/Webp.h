#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "splat/Image.h"

// WebP through libwebp: on Linux always, on Windows where the system has no codec for it.
namespace quest {

bool isWebp(std::span<const uint8_t> bytes);

/// Of an animation, the first frame. A canvas of more than `maxPixels` is refused before decoding.
bool decodeWebp(std::span<const uint8_t> bytes, mrd::Image& out, std::string* error,
                uint64_t maxPixels);

} // namespace quest
