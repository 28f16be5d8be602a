#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/LargeBlocks.h"

namespace mrd {

/// A picture's header may claim any size; one with more pixels is refused before it is allocated.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

/// As much as the largest picture takes without any compression.
inline constexpr uint64_t kMaxPictureFileBytes = kMaxImagePixels * 4;

/// RGBA8 with straight alpha: rows of width x 4 bytes, top row first.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    LargeArray<uint8_t> pixels;
};

/// Refuses an empty picture, and one of more than `maxPixels`.
bool checkImageSize(uint32_t width, uint32_t height, std::string* error,
                    uint64_t maxPixels = kMaxImagePixels);

/// For decoders: checks the size, then gives `image` that size.
bool allocateImage(uint32_t width, uint32_t height, Image& image, std::string* error,
                   uint64_t maxPixels = kMaxImagePixels);

/// Stretches a picture to exactly that size, each new pixel being the mean of the area it covers.
/// Does nothing when either measure is 0.
void resizeImage(Image& image, uint32_t width, uint32_t height);

/// Decodes the first frame of a compressed picture; `error` may be null. A picture whose header
/// gives it more than `maxPixels` (at most kMaxImagePixels) is refused before anything is decoded.
/// It may be called from several threads at once. An empty function stands for a platform without
/// a decoder.
using ImageDecoder = std::function<bool(const uint8_t* bytes, size_t size, Image& out,
                                        std::string* error, uint64_t maxPixels)>;

} // namespace mrd
