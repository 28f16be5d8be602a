#version 450
#include "Geometry.glsl"

void main() {
    gl_Position = vec4(quadCorner(gl_VertexIndex), 0.0, 1.0);
}
