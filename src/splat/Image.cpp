/*
 * Sizes RGBA8 pictures and rescales them by area averaging. Allocation goes through the size check
 * first, so a refused picture leaves the image as it was. Resizing works in whole numbers: row and
 * column weights come from the same one-dimensional overlap walk, and their products weight the
 * channel sums.
 */
#include "splat/Image.h"

#include <algorithm>
#include <array>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr size_t kChannels = 4;

// Calls `visit(old, weight)` for each of `from` old pixels that lies under new pixel `index` of
// `to`. Both tile a line of from x to units, so the weights are whole and add up to `from`.
template <class Visit>
void forEachCovered(uint64_t index, uint64_t from, uint64_t to, const Visit& visit) {
    // From 3 pixels to 2, new pixel 1 covers units 3 to 6 and old pixels are 2 units wide: old
    // pixel 1 weighs 1 and old pixel 2 weighs 2.
    const uint64_t begin = index * from, end = begin + from;
    for (uint64_t old = begin / to; old * to < end; ++old) {
        visit(old, std::min(end, (old + 1) * to) - std::max(begin, old * to));
    }
}

} // namespace

bool checkImageSize(uint32_t width, uint32_t height, std::string* error, uint64_t maxPixels) {
    // Widened before multiplying, since the product of two 32-bit measures can pass 32 bits.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0) return fail(error, "the picture is empty");
    return pixels <= maxPixels ||
           fail(error, format("the picture is too large (%u x %u)", width, height));
}

bool allocateImage(uint32_t width, uint32_t height, Image& image, std::string* error,
                   uint64_t maxPixels) {
    if (!checkImageSize(width, height, error, maxPixels)) return false;
    image.pixels.resize(size_t(width) * height * kChannels);
    image.width = width;
    image.height = height;
    return true;
}

void resizeImage(Image& image, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || (width == image.width && height == image.height)) return;
    // Row weights add up to the old height and column weights to the old width, so this one
    // divisor serves all new pixels.
    const uint64_t totalWeight = uint64_t(image.width) * image.height;
    LargeArray<uint8_t> pixels(size_t(width) * height * kChannels);
    uint8_t* to = pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            std::array<uint64_t, kChannels> sums{};
            forEachCovered(y, image.height, height, [&](uint64_t row, uint64_t rowWeight) {
                forEachCovered(x, image.width, width, [&](uint64_t column, uint64_t weight) {
                    const uint8_t* from = &image.pixels[(row * image.width + column) * kChannels];
                    for (size_t channel = 0; channel < kChannels; ++channel) {
                        sums[channel] += from[channel] * rowWeight * weight;
                    }
                });
            });
            // Adding half the divisor rounds to the nearest: a sum of 10 over a weight of 4 gives
            // 3.
            for (const uint64_t sum : sums) {
                *to++ = uint8_t((sum + totalWeight / 2) / totalWeight);
            }
        }
    }
    // Replaced only now, because the loops read the old pixels and measures to the end.
    image = {width, height, std::move(pixels)};
}

} // namespace mrd
