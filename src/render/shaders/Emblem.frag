#version 450
#extension GL_EXT_multiview : require
#include "EmblemPart.glsl"

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 0) out vec4 colour;

const vec3 kToLight = normalize(vec3(0.35, 0.85, 0.4));
const vec3 kRimTint = vec3(1.0, 0.78, 0.62);

void main() {
    const vec3 normal = normalize(worldNormal);
    const vec3 toEye = normalize(home.eyePosition[gl_ViewIndex].xyz - worldPosition);

    const float wrapped = 0.5 * dot(normal, kToLight) + 0.5;
    const float diffuse = wrapped * wrapped;
    const float rim = pow(1.0 - clamp(dot(normal, toEye), 0.0, 1.0), 3.0);
    const float glint = pow(max(dot(reflect(-kToLight, normal), toEye), 0.0), 28.0);

    const vec3 shaded =
        part.tint * (0.32 + 0.78 * diffuse) + kRimTint * (0.28 * rim) + 0.12 * glint;
    const vec3 unlit = part.tint * (0.88 + 0.12 * diffuse) + kWhite * (0.15 * rim);
    colour = forTarget(vec4(mix(shaded, unlit, part.flatness), 1.0));
}
