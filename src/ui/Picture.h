#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "splat/Image.h"

namespace mrd::ui {

/// A picture ready to be drawn: premultiplied BGRA8, rows of width x 4 bytes, top row first.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    LargeArray<uint8_t> bgra;

    uint32_t stride() const { return width * 4; }
};

/// With a positive `maxSize`, an image whose longer side is above twice that is halved until it is
/// below; each pixel is then the mean of those it replaces.
Picture makePicture(Image image, int maxSize);

/// Turns RGBA pixels into BGRA, and back.
void swapRedAndBlue(std::span<uint8_t> pixels);

} // namespace mrd::ui
