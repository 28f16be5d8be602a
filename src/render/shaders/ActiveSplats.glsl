// For the passes that run once for each active splat.
#include "Frame.glsl"

layout(local_size_x = kGroupSize) in;

layout(std430, binding = kPositionsBinding) readonly buffer Positions {
    vec4 positions[]; // x, y, z, opacity
};
layout(std430, binding = kDrawListBinding) readonly buffer DrawList {
    uint drawList[];
};

uint activeSplat(uint invocation) {
    if (hasFlag(kDrawListFlag)) return drawList[invocation];
    return invocation;
}

vec4 unpackHalf4(uvec2 halves) {
    return vec4(unpackHalf2x16(halves.x), unpackHalf2x16(halves.y));
}
