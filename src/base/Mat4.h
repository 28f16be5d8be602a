#pragma once

#include "base/Pose.h"
#include "base/Vec3.h"

namespace mrd {

/// Column-major: row r of column c is element 4c + r, and points multiply on the right.
/// A new matrix is the identity.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr float operator[](int element) const { return m[element]; }
    constexpr float& operator[](int element) { return m[element]; }
    constexpr bool operator==(const Mat4&) const = default;
};

inline void setIdentity(Mat4& m) {
    m = {};
}

/// False, with `out` untouched, when `m` is singular or not finite. `out` may be `m`.
bool invert(const Mat4& m, Mat4& out);

/// The product that applies `b` first.
Mat4 multiply(const Mat4& a, const Mat4& b);

/// Eye to clip space for an OpenXR field of view (radians; left and down are negative). Depth runs
/// from 0 at the near plane to 1 at the far one, and clip-space +Y is up.
Mat4 projectionFromFov(float angleLeft, float angleRight, float angleUp, float angleDown,
                       float nearPlane, float farPlane);

/// World to eye space for an eye at the given pose.
Mat4 viewFromPose(Quat orientation, Vec3 position);

/// For affine matrices: the bottom row is ignored.
constexpr Vec3 transformPoint(const Mat4& m, Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

} // namespace mrd
