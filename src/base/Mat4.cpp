/*
 * Builds and combines 4x4 matrices in the column-major layout, where element 4c + r is row r of
 * column c. Inversion goes through the adjugate, whose entries are signed 3x3 determinants. The
 * projection and view builders start from the identity that a new matrix holds and write only the
 * elements that differ or depend on their input.
 */
#include "base/Mat4.h"

#include <cmath>

namespace mrd {
namespace {

float cofactor(const Mat4& m, int row, int column) {
    Vec3 minor[3];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The comparisons add 1 from the deleted row or column on: with column 1, c = 0, 1, 2
            // reads columns 0, 2, 3.
            minor[c][r] = m[(c + (c >= column)) * 4 + r + (r >= row)];
        }
    }
    const float determinant = dot(minor[0], cross(minor[1], minor[2]));
    return (row + column) % 2 == 0 ? determinant : -determinant;
}

} // namespace

bool invert(const Mat4& m, Mat4& out) {
    Mat4 adjugate;
    for (int i = 0; i < 16; ++i) {
        // Row and column are swapped here, which transposes: element 4 (row 0, column 1) gets the
        // cofactor of row 1, column 0.
        adjugate[i] = cofactor(m, i / 4, i % 4);
    }
    // Expansion along the first column, m[0] to m[3], reusing the cofactors just computed.
    const float determinant =
        m[0] * adjugate[0] + m[1] * adjugate[4] + m[2] * adjugate[8] + m[3] * adjugate[12];
    if (determinant == 0 || !std::isfinite(determinant)) return false;

    // `out` is first written here, after the last read of `m`, so the two may be one matrix.
    const float reciprocal = 1 / determinant;
    for (int i = 0; i < 16; ++i) {
        out[i] = adjugate[i] * reciprocal;
    }
    return true;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 product;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + r] * b[c * 4 + k];
            }
            product[c * 4 + r] = sum;
        }
    }
    return product;
}

Mat4 projectionFromFov(float angleLeft, float angleRight, float angleUp, float angleDown,
                       float nearPlane, float farPlane) {
    const float left = std::tan(angleLeft), right = std::tan(angleRight);
    const float up = std::tan(angleUp), down = std::tan(angleDown);
    const float depth = farPlane - nearPlane;

    Mat4 projection;
    projection[0] = 2 / (right - left);
    projection[5] = 2 / (up - down);
    projection[8] = (right + left) / (right - left);
    projection[9] = (up + down) / (up - down);
    projection[10] = -farPlane / depth;
    // Makes w the distance in front of the eye, -z. With planes at 1 and 3, elements 10 and 14 are
    // both -1.5: z = -1 gives 0 / 1 = 0, and z = -3 gives 3 / 3 = 1.
    projection[11] = -1;
    projection[14] = -(farPlane * nearPlane) / depth;
    projection[15] = 0;
    return projection;
}

Mat4 viewFromPose(Quat orientation, Vec3 position) {
    // The eye's axes in the world are the rows of the inverse rotation.
    const Vec3 axes[3] = {rotate(orientation, kRight), rotate(orientation, kUp),
                          rotate(orientation, -kForward)};
    Mat4 view;
    for (int r = 0; r < 3; ++r) {
        view[r] = axes[r].x;
        view[4 + r] = axes[r].y;
        view[8 + r] = axes[r].z;
        // The position is subtracted after turning it into the eye's axes, so the eye itself lands
        // on the origin.
        view[12 + r] = -dot(axes[r], position);
    }
    return view;
}

} // namespace mrd
