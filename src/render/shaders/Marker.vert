#version 450
#extension GL_EXT_multiview : require
#include "Geometry.glsl"

layout(push_constant) uniform Eyes {
    mat4 worldToClip[2];
};

layout(location = 0) in vec4 centre;
layout(location = 1) in vec4 right;
layout(location = 2) in vec4 up;
layout(location = 3) in vec4 markerColour;
layout(location = 4) in vec4 markerStyle; // x: emphasis; z: the quad's half side in radii

layout(location = 0) out vec2 local; // the disc is the unit circle
layout(location = 1) flat out vec4 colour;
layout(location = 2) flat out vec4 style;

void main() {
    gl_Position = kNowhere;
    if (isLeadIn()) return;

    const vec2 corner = quadCorner(gl_VertexIndex);
    const vec3 world = centre.xyz + right.xyz * corner.x + up.xyz * corner.y;
    // An index into push constants must be the same for the whole draw, which the view's isn't.
    const mat4 toClip = gl_ViewIndex == 0 ? worldToClip[0] : worldToClip[1];
    gl_Position = toVulkanClip(toClip * vec4(world, 1.0));
    local = corner * markerStyle.z;
    colour = markerColour;
    style = markerStyle;
}
