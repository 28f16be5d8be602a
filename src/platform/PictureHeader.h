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

/// Whether the bytes start as a WebP, PNG or JPEG picture does.
bool hasPictureSignature(std::span<const uint8_t> bytes);

/// A WebP, PNG or JPEG picture's measures, read as libwebp, libpng and libjpeg read them: whenever
/// one of them takes the header, this gives the same measures. Nothing for any other format, and
/// for a header that ends too soon or that those codecs refuse before the measures.
std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes);

} // namespace quest
