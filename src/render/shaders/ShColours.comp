#version 450
// The colour of each active splat as seen from the eye.
#include "ActiveSplats.glsl"

layout(std430, binding = kBaseColoursBinding) readonly buffer BaseColours {
    uvec2 baseColours[];
};
layout(std430, binding = kShLabelsBinding) readonly buffer Labels {
    uint labels[];
};
layout(std430, binding = kShPaletteBinding) readonly buffer Palette {
    float palette[];
};
layout(std430, binding = kColoursBinding) writeonly buffer Colours {
    uvec2 colours[];
};

uint firstCoefficient;

vec3 c(uint k) {
    const uint at = (firstCoefficient + k) * 3;
    return vec3(palette[at], palette[at + 1], palette[at + 2]);
}

// The real spherical harmonics above degree 0, for a unit direction.
vec3 viewDependentColour(vec3 direction) {
    const float x = direction.x, y = direction.y, z = direction.z;
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, xz = x * z;

    vec3 sum = 0.4886025 * (-y * c(0) + z * c(1) - x * c(2));
    if (frame.shBands < 2) return sum;

    sum += 1.0925485 * (xy * c(3) - yz * c(4) - xz * c(6));
    sum += 0.3153916 * (2.0 * zz - xx - yy) * c(5);
    sum += 0.5462742 * (xx - yy) * c(7);
    if (frame.shBands < 3) return sum;

    sum -= 0.5900436 * (y * (3.0 * xx - yy) * c(8) + x * (xx - 3.0 * yy) * c(14));
    sum += 2.8906114 * xy * z * c(9);
    sum -= 0.4570458 * (4.0 * zz - xx - yy) * (y * c(10) + x * c(12));
    sum += 0.3731763 * z * (2.0 * zz - 3.0 * xx - 3.0 * yy) * c(11);
    sum += 1.4453057 * z * (xx - yy) * c(13);
    if (frame.shBands < 4) return sum;

    sum += 2.5033429 * xy * (xx - yy) * c(15);
    sum -= 1.7701308 * (yz * (3.0 * xx - yy) * c(16) + xz * (xx - 3.0 * yy) * c(22));
    sum += (7.0 * zz - 1.0) * (0.9461747 * xy * c(17) + 0.4730873 * (xx - yy) * c(21));
    sum -= 0.6690465 * (7.0 * zz - 3.0) * (yz * c(18) + xz * c(20));
    sum += 0.1057855 * (zz * (35.0 * zz - 30.0) + 3.0) * c(19);
    sum += 0.6258357 * (xx * (xx - 3.0 * yy) - yy * (3.0 * xx - yy)) * c(23);
    return sum;
}

void main() {
    if (gl_GlobalInvocationID.x >= frame.activeCount) return;
    const uint splat = activeSplat(gl_GlobalInvocationID.x);

    vec3 colour = unpackHalf4(baseColours[splat]).rgb;
    const vec3 fromEye = positions[splat].xyz - frame.eye;
    const uint label = labels[splat];
    if (label < frame.paletteSize && dot(fromEye, fromEye) > 0.0) {
        firstCoefficient = label * frame.shCoefficients;
        colour += viewDependentColour(normalize(fromEye));
    }
    colours[splat] = uvec2(packHalf2x16(colour.rg), packHalf2x16(vec2(colour.b, 0.0)));
}
