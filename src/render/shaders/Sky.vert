#version 450
#include "Geometry.glsl"

layout(location = 0) out vec2 projectedPoint; // +Y up, as the projection has it

void main() {
    const vec2 corner = quadCorner(gl_VertexIndex);
    gl_Position = vec4(corner, 0.0, 1.0);
    projectedPoint = vec2(corner.x, -corner.y);
}
