#version 450
#extension GL_EXT_multiview : require
// One quad around each splat's ellipse, far to near.
#include "Frame.glsl"
#include "Geometry.glsl"

layout(std430, binding = kProjectedBinding) readonly buffer Projected {
    ProjectedSplat projected[];
};
layout(std430, binding = kVisibleCountBinding) readonly buffer VisibleCount {
    uint visibleCount;
};
layout(std430, binding = kOrderBinding) readonly buffer Order {
    uint order[];
};

layout(location = 0) out vec2 local;       // the ellipse is the unit circle
layout(location = 1) flat out vec4 colour; // an alpha above 1 is 1 plus the radius of a solid core

// The radius of the solid core that makes a splat of opacity 1 cover as much as `opacity` would.
float coreRadius(float opacity) {
    return sqrt(0.2898672 + 0.6250499 * (opacity - 1.0)) - 0.5383931;
}

void main() {
    gl_Position = kNowhere;
    if (isLeadIn()) return;
    const uint instance = gl_InstanceIndex - kLeadInInstances;
    const uint rank = instance * kQuadsPerInstance + gl_VertexIndex / kVerticesPerQuad;
    if (rank >= drawnCount(visibleCount)) return;
    const ProjectedSplat splat = projected[order[rank]];
    if (splat.w <= 0.0) return;

    colour = unpackUnorm4x8(splat.colour);
    colour.a *= colour.a * (kMaxRootOpacity * kMaxRootOpacity);

    // The quad ends where the falloff reaches the cutoff, which spares most of a faint splat's
    // fill.
    const float headroom = min(colour.a, 1.0) / max(frame.alphaCutoff, 1e-9);
    float extent = min(1.0, 0.5 * sqrt(log(max(headroom, 1.0))));
    if (colour.a > 1.0) {
        const float core = coreRadius(colour.a);
        extent = mix(core, 1.0, extent);
        colour.a = 1.0 + core;
    }
    local = (vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0) * extent;

    const bool left = gl_ViewIndex == 0;
    const vec2 offset =
        unpackHalf2x16(splat.major) * local.x + unpackHalf2x16(splat.minor) * local.y;
    const vec2 corner =
        (left ? splat.centres.xy : splat.centres.zw) + offset * frame.inverseViewport;

    // Clamped, so that neither the near nor the far plane cuts a splat away.
    const vec2 depthFromW = left ? frame.depthFromW.xy : frame.depthFromW.zw;
    const float depth = clamp(depthFromW.x * splat.w + depthFromW.y, 0.0, splat.w);
    gl_Position = toVulkanClip(vec4(corner * splat.w, depth, splat.w));
}
