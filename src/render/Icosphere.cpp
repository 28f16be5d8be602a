/*
 * Builds a unit sphere by starting from an icosahedron and repeatedly splitting each triangle in
 * four, pushing new corners out to the sphere. Triangles share their corners, and the splits keep
 * each face's winding.
 */
#include "render/Icosphere.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <map>
#include <numbers>
#include <utility>

namespace mrd {
namespace {

Vec3 onSphere(Vec3 v) {
    return v / length(v);
}

Mesh icosahedron() {
    constexpr float t = std::numbers::phi_v<float>;
    // clang-format off
    Mesh mesh{.positions = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                            {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                            {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}},
              .indices = {0, 11, 5,   0, 5, 1,    0, 1, 7,     0, 7, 10,   0, 10, 11,
                          1, 5, 9,    5, 11, 4,   11, 10, 2,   10, 7, 6,   7, 1, 8,
                          3, 9, 4,    3, 4, 2,    3, 2, 6,     3, 6, 8,    3, 8, 9,
                          4, 9, 5,    2, 4, 11,   6, 2, 10,    8, 6, 7,    9, 8, 1}};
    // clang-format on
    std::ranges::transform(mesh.positions, mesh.positions.begin(), onSphere);
    return mesh;
}

void subdivide(Mesh& mesh) {
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> midpoints;
    const auto midpoint = [&](uint16_t a, uint16_t b) {
        // Each split quadruples the faces: n splits give 10 * 4^n + 2 positions. Six make 40962,
        // which 16-bit indices can still reach; seven would need 163842.
        assert(mesh.positions.size() <= std::numeric_limits<uint16_t>::max());
        // Two triangles meet at an edge and name its ends in opposite order, so the sorted pair is
        // the key and the second finds the first's midpoint.
        const auto [entry, isNew] =
            midpoints.try_emplace(std::minmax(a, b), static_cast<uint16_t>(mesh.positions.size()));
        // Normalising makes halving the sum needless.
        if (isNew) mesh.positions.push_back(onSphere(mesh.positions[a] + mesh.positions[b]));
        return entry->second;
    };

    const std::vector<uint16_t> coarse = std::exchange(mesh.indices, {});
    for (size_t i = 0; i < coarse.size(); i += 3) {
        const uint16_t a = coarse[i], b = coarse[i + 1], c = coarse[i + 2];
        const uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner triangles and the middle one, each wound as a, b, c was.
        mesh.indices.insert(mesh.indices.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
}

} // namespace

Mesh makeIcosphere(int subdivisions) {
    Mesh mesh = icosahedron();
    for (int step = 0; step < subdivisions; ++step) {
        subdivide(mesh);
    }
    return mesh;
}

} // namespace mrd
