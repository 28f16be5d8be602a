/*
 * Computes the uniform block of a frame from the renderer's settings, the scene, the region and
 * the eye matrices. The near and far planes are recovered from the projection itself, and the eye
 * is moved into scene space, where the bounds are. The range of the sort keys is set last, since
 * it depends on that eye and near plane.
 */
#include "render/FrameUniforms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "render/ShaderConstants.h"

namespace mrd {
namespace {

// Elements of a projection matrix.
constexpr int kScaleX = 0, kScaleY = 5, kDepthScale = 10, kWFromZ = 11, kDepthOffset = 14;

constexpr float kFallbackNearPlane = 0.1f;
constexpr float kNearPerMaxDepth = 1e-6f;    // Stands in for a near plane that isn't ahead.
constexpr float kMinDepthPerNear = 0x1p-10f; // Splats nearer than the near plane are drawn too.

// For a depth range of 0 to 1, the offset divided by the scale is the near plane. With planes at 1
// and 5, both elements are -1.25, which gives 1, and farPlaneOf gives -1.25 / -0.25 = 5.
float nearPlaneOf(const Mat4& projection) {
    const float scale = projection[kDepthScale];
    return scale != 0 ? projection[kDepthOffset] / scale : kFallbackNearPlane;
}

// A projection without a far plane has a depth scale of -1, so the sum is 0 and the result
// infinity.
float farPlaneOf(const Mat4& projection) {
    const float scale = projection[kDepthScale] + 1;
    return scale != 0 ? projection[kDepthOffset] / scale : std::numeric_limits<float>::infinity();
}

// Clip z is scale * z + offset and w is wFromZ * z, so z can be replaced by w / wFromZ. The pair
// is the factor and the offset that turn w into clip z: with the planes above, 1.25 * w - 1.25 is
// 0 at w = 1 and 5 at w = 5.
std::array<float, 2> depthFromW(const Mat4& projection) {
    const float wFromZ = projection[kWFromZ];
    return {wFromZ != 0 ? projection[kDepthScale] / wFromZ : 0, projection[kDepthOffset]};
}

// The third row of the view matrix is the view's z axis in world space. Only the linear part of
// `m` is applied, since a direction has no position, and normalizing removes the model's scale.
Vec3 backwardInScene(const Mat4& view, const Mat4& m) {
    const Vec3 world{view[2], view[6], view[10]};
    const Vec3 scene = Vec3{m[0], m[1], m[2]} * world.x + Vec3{m[4], m[5], m[6]} * world.y +
                       Vec3{m[8], m[9], m[10]} * world.z;
    return normalizeOr(scene, {}, std::numeric_limits<float>::min());
}

// The axes are independent, so the larger distance on each of them together names a real corner.
// For bounds 0 to 4 and an eye at 1, that axis adds 3.
float farthestCorner(const SceneFacts& scene, Vec3 eye) {
    Vec3 reach;
    for (int axis = 0; axis < 3; ++axis) {
        reach[axis] = std::max(std::abs(scene.boundsMin[axis] - eye[axis]),
                               std::abs(scene.boundsMax[axis] - eye[axis]));
    }
    return length(reach);
}

/// Spreads the keys over the bit patterns of the depths that the scene can have.
void setKeyRange(FrameUniforms& uniforms, const SceneFacts& scene, bool squared) {
    float maxDepth = farthestCorner(scene, uniforms.eye);
    const float nearPlane =
        uniforms.nearPlane > 0 ? uniforms.nearPlane : maxDepth * kNearPerMaxDepth;
    float minDepth = nearPlane * kMinDepthPerNear;
    if (squared) {
        maxDepth *= maxDepth;
        minDepth *= minDepth;
    }
    // Bit patterns of positive floats rise with their values, and each doubling adds 2^23. Keys
    // are thus spread evenly over doublings: from 1 to 1024, 16-bit keys give each doubling about
    // 6553 steps.
    uniforms.keyMask = (1u << scene.keyBits) - 1;
    uniforms.minDepthBits = std::bit_cast<int32_t>(minDepth);
    const double range =
        static_cast<double>(std::bit_cast<int32_t>(maxDepth)) - uniforms.minDepthBits;
    // A scale of 0 gives an empty range a single key instead of a division by zero.
    uniforms.keyScale = range > 0 ? static_cast<float>(uniforms.keyMask / range) : 0;
}

} // namespace

std::array<Mat4, 2> worldToClip(const FrameParams& params, uint32_t views) {
    const EyeMatrices &left = eyeOf(params, views, 0), &right = eyeOf(params, views, 1);
    return {multiply(left.projection, left.view), multiply(right.projection, right.view)};
}

FrameUniforms makeFrameUniforms(const RendererConfig& config, const SceneFacts& scene,
                                const ActiveSplats& active, const RenderRegion& region,
                                const FrameParams& params) {
    const EyeMatrices &left = eyeOf(params, config.views, 0),
                      &right = eyeOf(params, config.views, 1);
    const std::array<Mat4, 2> toClip = worldToClip(params, config.views);
    const auto width = static_cast<float>(region.width), height = static_cast<float>(region.height);

    // Both eyes have their own clip matrices and depth mapping, but the rest of the view data
    // comes from the left one. The focal scales are absolute because a projection may flip an
    // axis.
    FrameUniforms uniforms{
        .sceneToView = multiply(left.view, scene.model),
        .sceneToClip = {multiply(toClip[0], scene.model), multiply(toClip[1], scene.model)},
        .eye = transformPoint(scene.inverseModel, params.eye),
        .backward = backwardInScene(left.view, scene.inverseModel),
        .viewport = {width, height},
        .inverseViewport = {1 / width, 1 / height},
        .focal = {std::abs(left.projection[kScaleX]) * width,
                  std::abs(left.projection[kScaleY]) * height},
        .nearPlane = nearPlaneOf(left.projection),
        .farPlane = farPlaneOf(left.projection),
        .alphaCutoff = config.alphaCutoff,
        .minSplatPixels = config.minSplatPixels,
        .minFootprint = config.minFootprint,
        .peripheralFootprint = config.peripheralFootprint,
        .peripheralRadius = config.peripheralRadius,
        .depthFromW = {depthFromW(left.projection), depthFromW(right.projection)},
        .activeCount = active.count,
        .flags = (config.sortMode == SortMode::Cpu ? gpu::kCpuSortFlag : 0) |
                 (config.squaredDepthKeys ? gpu::kSquaredDepthFlag : 0) |
                 (active.listed ? gpu::kDrawListFlag : 0),
        .shBands = scene.shBands,
        .shCoefficients = shCoefficients(scene.shBands),
        .paletteSize = scene.paletteSize};
    setKeyRange(uniforms, scene, config.squaredDepthKeys);
    return uniforms;
}

} // namespace mrd
