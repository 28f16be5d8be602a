#pragma once

#include <cstdint>
#include <string>

#include "splat/BufferedReader.h"
#include "splat/SplatFile.h"

namespace mrd {

/// A .splat file is these records back to back, and nothing else.
struct DotSplatRecord {
    float position[3];
    float scale[3];
    uint8_t colour[4];   ///< r, g, b and opacity
    uint8_t rotation[4]; ///< w, x, y, z: 0 is -1 and 255 is +1
};
static_assert(sizeof(DotSplatRecord) == 32);

/// The other arguments are those of loadSplatFile.
bool readDotSplat(const ByteSource& source, const SplatReadOptions& options, SplatSet& out,
                  uint32_t* totalInFile, std::string* error);

} // namespace mrd
