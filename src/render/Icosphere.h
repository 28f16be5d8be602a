#pragma once

#include <cstdint>
#include <vector>

#include "base/Vec3.h"

namespace mrd {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices; ///< three a triangle
};

/// A unit sphere: an icosahedron whose faces are split in four, 0 to 6 times over.
Mesh makeIcosphere(int subdivisions);

} // namespace mrd
