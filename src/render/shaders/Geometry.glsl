// What the vertex shaders share.
#include "Shared.glsl"

// A triangle with all its corners here has no area, and needs no clipping.
const vec4 kNowhere = vec4(0.0, 0.0, 0.0, 1.0);

bool isLeadIn() {
    return gl_InstanceIndex < kLeadInInstances;
}

// Projections have +Y up, and Vulkan's clip space has it down.
vec4 toVulkanClip(vec4 clip) {
    return vec4(clip.x, -clip.y, clip.zw);
}

// Two triangles from (-1, -1) to (1, 1).
vec2 quadCorner(int vertex) {
    const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), //
                                   vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    return corners[vertex];
}
