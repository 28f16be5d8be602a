#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Some codecs decode a whole picture as soon as they open it, so a picture's size must be known
// before it is handed to them.
namespace quest {

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

/// A WebP, PNG or JPEG picture's measures as its header gives them; nothing for any other format,
/// or for a header that ends too soon.
std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes);

} // namespace quest
