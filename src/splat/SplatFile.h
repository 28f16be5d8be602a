#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "splat/Image.h"
#include "splat/SplatSet.h"

namespace mrd {

enum class SplatFormat : uint32_t { Auto = 0, Sog = 1, Ply = 2, Splat = 3 };

/// The defaults are the viewer's.
struct SplatReadOptions {
    uint32_t maxSplats = 0;         ///< keeps at most this many, evenly spaced; 0 keeps all
    uint32_t maxShBands = 3;        ///< for PLY only: a SOG keeps all its SH
    uint64_t maxShBytes = 64 << 20; ///< likewise; whole bands are dropped to meet it
};

/// The format that the end of a path or URL names, in any case; Auto when it names none. A URL's
/// query and fragment don't count, whereas "?" and "#" are ordinary characters in a path.
SplatFormat splatFormatFromPath(std::string_view path);

/// Reads a scene in the file's order; Auto goes by the path. `totalInFile` (may be null) receives
/// the number of splats before thinning. After a failure `out` is to be discarded. A valid scene
/// that is too large for the machine throws std::bad_alloc.
bool loadSplatFile(const std::string& path, SplatFormat format, const ImageDecoder& decoder,
                   const SplatReadOptions& options, SplatSet& out, uint32_t* totalInFile,
                   std::string* error);

} // namespace mrd
