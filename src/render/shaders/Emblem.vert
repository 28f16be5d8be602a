#version 450
#extension GL_EXT_multiview : require
// A sphere pressed into a pebble, with slow waves running over it.
#include "EmblemPart.glsl"
#include "Geometry.glsl"

layout(location = 0) in vec3 position;
layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;

const float kNormalStep = 0.02;

vec3 surface(vec3 u) {
    // The mesh has vertices on the z axis, where the angle is undefined and has no effect.
    const float angle = u.xy == vec2(0.0) ? 0.0 : atan(u.y, u.x);
    const float outline =
        0.075 * cos(angle - 0.75) + 0.05 * cos(2.0 * angle + 0.9) + 0.03 * cos(3.0 * angle - 0.4);
    const float waves = 0.05 * sin(2.0 * dot(u, vec3(0.8, 0.2, 0.57)) + 0.55 * home.time) +
                        0.03 * sin(2.6 * dot(u, vec3(-0.3, 0.9, 0.31)) - 0.8 * home.time) +
                        0.025 * cos(1.6 * dot(u, vec3(0.2, -0.4, 0.89)) + 0.4 * home.time);
    return u * (1.0 + part.wobble * waves) * part.scale *
           vec3(vec2(1.0 + part.wobble * outline), 1.0);
}

vec3 spun(vec3 v) {
    const float c = cos(home.spin), s = sin(home.spin);
    return vec3(c * v.x + s * v.z, v.y, c * v.z - s * v.x);
}

void main() {
    gl_Position = kNowhere;
    if (isLeadIn()) return;

    const vec3 u = normalize(position);
    const vec3 tangent = normalize(cross(u, abs(u.y) < 0.9 ? kUp : kRight));
    const vec3 bitangent = cross(u, tangent);

    const vec3 point = surface(u);
    const vec3 normal = normalize(cross(surface(normalize(u + kNormalStep * tangent)) - point,
                                        surface(normalize(u + kNormalStep * bitangent)) - point));

    worldPosition = home.centre + spun(point) * home.emblemRadius;
    worldNormal = spun(dot(normal, point) < 0.0 ? -normal : normal);
    gl_Position = toVulkanClip(home.viewProj[gl_ViewIndex] * vec4(worldPosition, 1.0));
}
