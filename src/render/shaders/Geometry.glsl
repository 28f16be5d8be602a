// For vertex shaders that make their own corners.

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

// One triangle that covers the screen.
vec2 screenCorner(int vertex) {
    return vec2((vertex << 1) & 2, vertex & 2) * 2.0 - 1.0;
}
