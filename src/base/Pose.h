#pragma once

#include <cmath>

#include "base/Vec3.h"

namespace mrd {

/// A rotation, of unit length unless its source says otherwise.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    /// The rotation `q` followed by this one.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr bool operator==(const Quat&) const = default;
};

constexpr Quat conjugate(Quat q) {
    return {-q.x, -q.y, -q.z, q.w};
}

constexpr Vec3 rotate(Quat q, Vec3 v) {
    const Vec3 axis{q.x, q.y, q.z};
    const Vec3 t = cross(axis, v) * 2.0f;
    return v + t * q.w + cross(axis, t);
}

inline Quat axisAngle(Vec3 unitAxis, float radians) {
    const Vec3 v = unitAxis * std::sin(radians / 2);
    return {v.x, v.y, v.z, std::cos(radians / 2)};
}

/// The rotation that takes +X, +Y and +Z to three orthonormal axes.
inline Quat fromAxes(Vec3 x, Vec3 y, Vec3 z) {
    // Dividing by the largest component keeps the result accurate near half turns.
    if (const float trace = x.x + y.y + z.z; trace > 0) {
        const float s = 2 * std::sqrt(1 + trace);
        return {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    }
    if (x.x > y.y && x.x > z.z) {
        const float s = 2 * std::sqrt(1 + x.x - y.y - z.z);
        return {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    }
    if (y.y > z.z) {
        const float s = 2 * std::sqrt(1 + y.y - x.x - z.z);
        return {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    }
    const float s = 2 * std::sqrt(1 + z.z - x.x - y.y);
    return {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
}

/// A rigid placement. It is laid out as XrPosef, so std::bit_cast converts between the two.
struct Pose {
    Quat orientation;
    Vec3 position;

    constexpr Vec3 forward() const { return rotate(orientation, kForward); }
    constexpr Vec3 right() const { return rotate(orientation, kRight); }
    constexpr Vec3 up() const { return rotate(orientation, kUp); }
    constexpr bool operator==(const Pose&) const = default;
};

} // namespace mrd
