#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/LargeBlocks.h"
#include "base/Vec3.h"

namespace mrd {

/// The array type of splat attributes: the largest of a scene.
template <class T>
using SplatArray = LargeArray<T>;

inline constexpr uint32_t kMaxShBands = 4;
inline constexpr int32_t kNoShLabel = -1;

/// The degree-0 SH basis function: a base colour is 0.5 + kShC0 times that coefficient.
inline constexpr float kShC0 = 0.28209479f;

/// RGB triples in one palette entry.
constexpr uint32_t shCoefficients(uint32_t bands) {
    return (bands + 1) * (bands + 1) - 1;
}

/// Floats in one palette entry.
constexpr size_t shEntryFloats(uint32_t bands) {
    return size_t(3) * shCoefficients(bands);
}

/// The splats of a scene as parallel arrays, in the scene's own space.
struct SplatSet {
    uint32_t count = 0;
    SplatArray<float> positions; ///< x, y, z
    SplatArray<float> rotations; ///< unit quaternions: x, y, z, w
    SplatArray<float> scales;    ///< linear, along the splat's three axes
    SplatArray<float> colours;   ///< base r, g, b (not clamped) and linear opacity
    uint32_t shBands = 0;        ///< bands above degree 0
    uint32_t shPaletteSize = 0;
    SplatArray<int32_t> shLabels; ///< empty or one a splat; outside the palette means no SH
    SplatArray<float> shPalette;  ///< per entry, shCoefficients(shBands) RGB triples
    Vec3 boundsMin;               ///< as of the last computeBounds: dropping splats keeps them
    Vec3 boundsMax;

    bool hasSh() const { return shBands > 0 && shLabels.size() == count; }

    /// Makes `splats` zeroed splats, each with a palette entry of its own when there are bands.
    void reset(uint32_t splats, uint32_t bands);

    /// Stores the rotation normalised, or the identity when it has no finite length.
    void setRotation(size_t index, float w, float x, float y, float z);

    /// NaN coordinates are passed over.
    void computeBounds();

    /// Infinite coordinates are passed over too.
    void computeFiniteBounds();

    /// Keeps the first `n` splats; 0 keeps all.
    void truncate(uint32_t n);

    /// Reorders the splats so that every prefix is an even sample of the set.
    void spreadOrder();

    /// SH survive, at the smaller band count, only when both sets have them.
    void append(const SplatSet& other);

    /// Keeps `n` evenly spaced splats; 0 keeps all.
    void thinTo(uint32_t n);
};

/// The listed splats in list order. Every index must be below `source.count`.
SplatSet subsetSplats(const SplatSet& source, const std::vector<uint32_t>& indices);

/// A palette cut to the first `toBands` bands of each entry; 1 <= toBands <= fromBands.
SplatArray<float> reduceShDegree(const SplatArray<float>& palette, uint32_t entries,
                                 uint32_t fromBands, uint32_t toBands);

} // namespace mrd
