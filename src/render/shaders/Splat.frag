#version 450
#include "Frame.glsl"

layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 colour;
layout(location = 0) out vec4 premultiplied;

// The Gaussian is lowered and stretched to end at exactly 0 on the rim, which would show otherwise.
const float kRimValue = exp(-4.0);

void main() {
    float squaredRadius = dot(local, local);
    if (colour.a > 1.0) {
        const float core = colour.a - 1.0;
        const float radius = max(0.0, sqrt(squaredRadius) - core) / (1.0 - core);
        squaredRadius = radius * radius;
    }
    const float falloff = (exp(-4.0 * squaredRadius) - kRimValue) * (1.0 / (1.0 - kRimValue));
    const float alpha = falloff * min(colour.a, 1.0);
    if (squaredRadius > 1.0 || alpha < frame.alphaCutoff) discard;
    premultiplied = vec4(colour.rgb * alpha, alpha);
}
