/*
 * Offers one call that turns an image into JPEG bytes.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "splat/Image.h"

namespace mrd::scenes {

std::vector<uint8_t> encodeJpeg(const Image& image);

} // namespace mrd::scenes
