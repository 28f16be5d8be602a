/*
 * Crops a picture to its centred square, resamples it and blends it over a fixed background
 * colour. The filter is separable: tapsAlong works out source indices and weights for each axis
 * once, and filterPixel combines a row's four taps with a column's four for each output pixel.
 */
#include "gallery/SquareThumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quest {
namespace {

constexpr size_t kChannels = 4;
constexpr size_t kAlpha = 3;
constexpr float kFull = 255;
constexpr float kBackground[] = {16, 22, 19};

struct Tap {
    size_t index = 0;
    float weight = 0;
};

/// The filter along one axis: two linear samples, a quarter of an output pixel either side of its
/// centre.
using Taps = std::array<Tap, 4>;

// Needs `side` <= `length`, or the unsigned difference wraps. With length 8, side 4 and size 2,
// the scale is 2 and the first centre is 3; its samples at 2.5 and 3.5 fall exactly on pixels 2
// and 3, each weighing 1/2. The four weights of an output pixel add up to 1.
std::vector<Taps> tapsAlong(uint32_t length, uint32_t side, uint32_t size) {
    const float scale = float(side) / float(size);
    std::vector<Taps> all(size);
    for (uint32_t i = 0; i < size; ++i) {
        const float centre = (float(i) + 0.5f) * scale + float(length - side) / 2;
        Tap* tap = all[i].data();
        for (const float sample : {centre - scale / 4, centre + scale / 4}) {
            // Pixel centres lie at halves, hence the 0.5. Clamping repeats the edge pixel for
            // samples beyond it.
            const float at = std::clamp(sample - 0.5f, 0.0f, float(length - 1));
            const float fraction = at - std::floor(at);
            // Beyond 2^24 pixels the float of the last index may round up.
            const size_t last = length - 1;
            *tap++ = {std::min(size_t(at), last), (1 - fraction) / 2};
            *tap++ = {std::min(size_t(at) + 1, last), fraction / 2};
        }
    }
    return all;
}

void filterPixel(const mrd::Image& image, const Taps& rows, const Taps& columns, uint8_t* out) {
    float sum[kChannels] = {};
    for (const Tap& row : rows) {
        for (const Tap& column : columns) {
            const uint8_t* pixel =
                &image.pixels[(row.index * image.width + column.index) * kChannels];
            for (size_t c = 0; c < kChannels; ++c) {
                sum[c] += float(pixel[c]) * (row.weight * column.weight);
            }
        }
    }
    // The averaged alpha blends the averaged colour: at 0 only the background is left.
    const float coverage = sum[kAlpha] / kFull;
    for (size_t c = 0; c < kAlpha; ++c) {
        const float value = sum[c] * coverage + kBackground[c] * (1 - coverage);
        out[c] = uint8_t(std::lround(std::clamp(value, 0.0f, kFull)));
    }
    out[kAlpha] = uint8_t(kFull);
}

} // namespace

std::vector<uint8_t> makeSquareThumbnail(const mrd::Image& image, uint32_t size) {
    std::vector<uint8_t> square(size_t(size) * size * kChannels);
    const uint32_t side = std::min(image.width, image.height);
    // Guarantees that the filter reads inside the buffer. Dividing the byte count, and multiplying
    // in 64 bits, keeps the comparison free of overflow.
    if (side == 0 || size == 0 ||
        image.pixels.size() / kChannels < uint64_t(image.width) * image.height) {
        return square;
    }
    const std::vector<Taps> allColumns = tapsAlong(image.width, side, size);
    uint8_t* out = square.data();
    for (const Taps& rows : tapsAlong(image.height, side, size)) {
        for (const Taps& columns : allColumns) {
            filterPixel(image, rows, columns, out);
            out += kChannels;
        }
    }
    return square;
}

} // namespace quest
