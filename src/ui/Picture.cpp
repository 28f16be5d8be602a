/*
 * Turns a decoded RGBA image into a premultiplied BGRA picture, made smaller when it is far larger
 * than asked for. The pixels are moved in and changed in place; only a reduction allocates a
 * second buffer. Channels are swapped last, so the earlier steps work on RGBA although the field
 * is already called `bgra`.
 */
#include "ui/Picture.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mrd::ui {
namespace {

constexpr size_t kChannels = 4;

void premultiply(LargeArray<uint8_t>& pixels) {
    for (size_t at = 0; at < pixels.size(); at += kChannels) {
        const unsigned alpha = pixels[at + 3];
        if (alpha == 255) continue;
        for (size_t channel = 0; channel < 3; ++channel) {
            // Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 25727 / 255 = 100.
            // At alpha 0 the result is 0.
            pixels[at + channel] = uint8_t((pixels[at + channel] * alpha + 127) / 255);
        }
    }
}

// With `maxSize` 512 the limit is 1024: a side of 4000 goes to 2000, then 1000, so the answer is
// 2. A side of exactly 1024 is left alone. A `maxSize` of 0 or less means no reduction.
int countHalvings(uint32_t longerSide, int maxSize) {
    const uint64_t limit = 2 * uint64_t(maxSize);
    if (maxSize <= 0 || longerSide <= limit) return 0;
    int halvings = 0;
    while (longerSide >> halvings >= limit) {
        ++halvings;
    }
    return halvings;
}

Picture reduce(const Picture& source, int halvings) {
    // Capped at the image's own size, so a thin image keeps at least one row or column: 4000 x 3
    // with two halvings uses blocks of 4 x 3 and becomes 1000 x 1. Columns and rows that do not
    // fill a block are dropped.
    const uint32_t blockWidth = std::min(1u << halvings, source.width);
    const uint32_t blockHeight = std::min(1u << halvings, source.height);
    const uint64_t blockArea = uint64_t(blockWidth) * blockHeight;

    Picture small{.width = source.width / blockWidth, .height = source.height / blockHeight};
    small.bgra.reserve(size_t(small.stride()) * small.height);
    for (size_t y = 0; y < small.height; ++y) {
        for (size_t x = 0; x < small.width; ++x) {
            std::array<uint64_t, kChannels> sums{};
            for (size_t row = y * blockHeight; row < (y + 1) * blockHeight; ++row) {
                const uint8_t* run =
                    &source.bgra[row * source.stride() + x * blockWidth * kChannels];
                for (size_t at = 0; at < blockWidth * kChannels; ++at) {
                    sums[at % kChannels] += run[at];
                }
            }
            for (const uint64_t sum : sums) {
                // Half the area is added so that the mean is rounded, not cut off.
                small.bgra.push_back(uint8_t((sum + blockArea / 2) / blockArea));
            }
        }
    }
    return small;
}

} // namespace

Picture makePicture(Image image, int maxSize) {
    Picture picture{.width = image.width, .height = image.height, .bgra = std::move(image.pixels)};
    // Before any averaging, or the colour of transparent pixels would bleed into their neighbours.
    premultiply(picture.bgra);
    if (const int halvings = countHalvings(std::max(picture.width, picture.height), maxSize)) {
        picture = reduce(picture, halvings);
    }
    swapRedAndBlue(picture.bgra);
    return picture;
}

void swapRedAndBlue(std::span<uint8_t> pixels) {
    for (size_t at = 0; at < pixels.size(); at += kChannels) {
        std::swap(pixels[at], pixels[at + 2]);
    }
}

} // namespace mrd::ui
