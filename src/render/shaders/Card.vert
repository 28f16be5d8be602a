#version 450
#extension GL_EXT_multiview : require
// An upright quad that faces the eye, for a card or a particle.
#include "Geometry.glsl"
#include "Home.glsl"

layout(location = 0) in vec4 sphere;       // centre and radius
layout(location = 1) in vec4 instanceLook; // tile, highlight, opacity, kind

layout(location = 0) out vec2 local; // the disc is the unit circle
layout(location = 1) flat out vec4 look;
layout(location = 2) out float fog;

const float kCardMargin = 1.22; // leaves room for the hover ring

void main() {
    gl_Position = kNowhere;
    if (isLeadIn()) return;

    const vec3 offset = home.eyePosition[gl_ViewIndex].xyz - sphere.xyz;
    const vec3 toEye = normalize(offset);
    const vec3 across = cross(kUp, toEye);
    const vec3 right = dot(across, across) > 1e-12 ? normalize(across) : kRight;
    const vec3 up = cross(toEye, right);

    const bool particle = instanceLook.w > 0.5;
    local = quadCorner(gl_VertexIndex) * (particle ? 1.0 : kCardMargin);
    look = instanceLook;
    fog = fogAt(length(offset));

    const vec3 world = sphere.xyz + (right * local.x + up * local.y) * sphere.w;
    gl_Position = toVulkanClip(home.viewProj[gl_ViewIndex] * vec4(world, 1.0));
}
