#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/Renderer.h"

namespace mrd {

/// What the frame uniforms need to know of a scene.
struct SceneFacts {
    Mat4 model;
    Mat4 inverseModel;
    Vec3 boundsMin; ///< finite, in scene space
    Vec3 boundsMax;
    uint32_t count = 0;
    uint32_t shBands = 0; ///< 0 when the scene is drawn without SH
    uint32_t paletteSize = 0;
    uint32_t keyBits = 0; ///< 0 with the CPU sort, which reads no keys
};

/// Which splats a frame projects.
struct ActiveSplats {
    uint32_t count = 0;
    bool listed = false; ///< by the draw list, and not simply the first `count`
};

/// The std140 block of shaders/Frame.glsl, where its members are explained.
struct FrameUniforms {
    Mat4 sceneToView;
    std::array<Mat4, 2> sceneToClip;
    Vec3 eye;
    alignas(16) Vec3 backward;
    alignas(16) std::array<float, 2> viewport;
    std::array<float, 2> inverseViewport;
    std::array<float, 2> focal;
    float nearPlane;
    float farPlane;
    float alphaCutoff;
    float minSplatPixels;
    float minFootprint;
    float peripheralFootprint;
    float peripheralRadius;
    float keyScale;
    alignas(16) std::array<std::array<float, 2>, 2> depthFromW;
    uint32_t activeCount;
    uint32_t keyMask;
    int32_t minDepthBits;
    uint32_t flags;
    uint32_t shBands;
    uint32_t shCoefficients;
    uint32_t paletteSize;
};
static_assert(sizeof(FrameUniforms) == 336);
static_assert(offsetof(FrameUniforms, eye) == 192 && offsetof(FrameUniforms, viewport) == 224);
static_assert(offsetof(FrameUniforms, alphaCutoff) == 256);
static_assert(offsetof(FrameUniforms, depthFromW) == 288);
static_assert(offsetof(FrameUniforms, activeCount) == 304);

/// The matrices for a view index: with one view, the first eye stands for both.
inline const EyeMatrices& eyeOf(const FrameParams& params, uint32_t views, size_t view) {
    return params.eyes[views == 1 ? 0 : view];
}

/// Projection times view, for each view index.
std::array<Mat4, 2> worldToClip(const FrameParams& params, uint32_t views);

FrameUniforms makeFrameUniforms(const RendererConfig& config, const SceneFacts& scene,
                                const ActiveSplats& active, const RenderRegion& region,
                                const FrameParams& params);

} // namespace mrd
