#pragma once

#include <cstdint>

#include "base/Vec3.h"

namespace mrd::scenes {

/// SplitMix64. Unlike the standard distributions, it gives the same numbers on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t bits = state_ += 0x9E3779B97F4A7C15;
        bits = (bits ^ bits >> 30) * 0xBF58476D1CE4E5B9;
        bits = (bits ^ bits >> 27) * 0x94D049BB133111EB;
        return bits ^ bits >> 31;
    }

    float between(float min, float max) {
        return min + (max - min) * (float(next() >> 40) * 0x1p-24f);
    }

    /// Each coordinate between the two.
    Vec3 vector(float min, float max) {
        return {between(min, max), between(min, max), between(min, max)};
    }

private:
    uint64_t state_;
};

} // namespace mrd::scenes
