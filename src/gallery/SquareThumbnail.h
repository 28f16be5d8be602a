#pragma once

#include <cstdint>
#include <vector>

#include "splat/Image.h"

namespace quest {

/// The picture's centred square at `size` x `size` RGBA8 pixels, made opaque over the colour of a
/// card. All zero for an empty or incomplete picture.
std::vector<uint8_t> makeSquareThumbnail(const mrd::Image& image, uint32_t size);

} // namespace quest
