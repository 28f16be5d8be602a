#version 450
#include "Disc.glsl"

layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 colour;
layout(location = 2) flat in vec4 style;
layout(location = 0) out vec4 premultiplied;

const float kRingRadius = 1.14;
const float kRingHalfWidth = 0.05;
const float kBrightening = 0.15;

void main() {
    const float radius = length(local);
    const float feather = featherOf(radius);
    const float emphasis = style.x;

    const float ring =
        lineCoverage(radius - kRingRadius, kRingHalfWidth, feather) * ringStrength(emphasis);
    const vec3 tint = min(mix(colour.rgb, vec3(1.0), kBrightening * emphasis), 1.0);
    const float alpha = colour.a * discCoverage(radius, feather);
    premultiplied = over(vec4(tint * alpha, alpha), vec4(ring));
    if (premultiplied.a <= 0.0) discard;
}
