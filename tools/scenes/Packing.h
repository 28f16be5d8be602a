#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "splat/SplatSet.h"

// What the writers share.
namespace mrd::scenes {

template <class T>
void appendLittle(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// The nearest of the codes from 0 to `maxCode`, which stand for 0 to 1.
inline uint32_t quantise(double fraction, uint32_t maxCode = UINT8_MAX) {
    return fraction > 0 ? uint32_t(std::min(fraction, 1.0) * maxCode + 0.5) : 0;
}

struct Interval {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();

    void include(float value) {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    uint32_t code(float value, uint32_t maxCode = UINT8_MAX) const {
        return max > min ? quantise((double(value) - min) / (double(max) - min), maxCode) : 0;
    }
};

inline float colourToSh(float colour) {
    return (colour - 0.5f) / kShC0;
}

/// In the order w, x, y, z.
inline std::array<float, 4> rotationOf(const SplatSet& set, size_t index) {
    const float* q = &set.rotations[4 * index];
    return {q[3], q[0], q[1], q[2]};
}

/// A rotation without its largest component, which is taken to be positive.
struct SmallestThree {
    uint32_t largest = 0; ///< counting w, x, y, z
    std::array<uint32_t, 3> codes{};

    SmallestThree(const std::array<float, 4>& q, uint32_t maxCode) {
        for (uint32_t i = 1; i < q.size(); ++i) {
            if (std::abs(q[i]) > std::abs(q[largest])) largest = i;
        }
        const double scale = std::copysign(1 / std::numbers::sqrt2, q[largest]);
        for (size_t i = 0; i < codes.size(); ++i) {
            codes[i] = quantise(q[i + (i >= largest)] * scale + 0.5, maxCode);
        }
    }
};

} // namespace mrd::scenes
