#version 450
// A card is its thumbnail seen through a glass bead; a particle is a soft dot.
#include "Disc.glsl"
#include "Home.glsl"
#include "Shared.glsl"

layout(binding = 1) uniform sampler2D atlas;

layout(location = 0) in vec2 local;
layout(location = 1) flat in vec4 look; // tile, highlight, opacity, kind
layout(location = 2) in float fog;
layout(location = 0) out vec4 premultiplied;

const float kRingRadius = 1.11;
const float kRingHalfWidth = 0.035;
const vec3 kRingColour = vec3(1.0, 0.506, 0.361);
const vec3 kUnwrittenTile = vec3(0.125, 0.169, 0.145);
const float kTileInset = 0.02; // the lower mip levels mix neighbouring tiles at their borders
const vec2 kGlintCentre = vec2(-0.38, 0.46);

vec3 thumbnail(float tile, vec2 lens) {
    const uint slot = uint(max(tile, 0.0));
    const vec2 inTile = clamp(vec2(lens.x, -lens.y) * 0.5 + 0.5, kTileInset, 1.0 - kTileInset);
    const vec2 cell = vec2(slot % kAtlasTiles, slot / kAtlasTiles);
    const vec4 texel = texture(atlas, (cell + inTile) / float(kAtlasTiles));
    return texel.a > 0.0 ? texel.rgb / max(texel.a, 0.001) : kUnwrittenTile;
}

vec3 placeholder(float tile, vec2 lens) {
    const float wave = 0.5 * sin(3.0 * lens.x + 2.0 * lens.y + tile) + 0.5;
    return mix(vec3(0.2, 0.2704, 0.232), vec3(0.64, 0.276, 0.16), 0.35 * wave);
}

vec3 underGlass(vec3 picture, vec2 lens, float bulge) {
    vec3 colour = picture * (0.78 + 0.22 * bulge);
    colour = mix(colour, kWhite, 0.55 * pow(max(1.0 - bulge, 0.0), 2.4));
    colour += kWhite * (0.35 * (1.0 - smoothstep(0.06, 0.22, distance(lens, kGlintCentre))));
    return mix(colour, kHorizon, 0.8 * fog);
}

void main() {
    const float tile = look.x, highlight = look.y, opacity = look.z;
    const bool particle = look.w > 0.5;
    const float radius = length(local);
    const float bulge = sqrt(max(0.0, 1.0 - radius * radius));
    const vec2 lens = local * (0.82 + 0.1 * bulge);

    // Both need derivatives, so both come before any branch.
    const float feather = featherOf(radius);
    const vec3 sampled = thumbnail(tile, lens);

    vec4 result;
    if (particle) {
        const float glow = exp(-4.0 * radius * radius) * (1.0 - smoothstep(0.8, 1.0, radius));
        result = vec4(kWhite, 1.0) * (opacity * glow);
    } else {
        const vec3 picture = tile >= 0.0 ? sampled : placeholder(tile, lens);
        const float ring =
            lineCoverage(radius - kRingRadius, kRingHalfWidth, feather) * ringStrength(highlight);
        const float alpha = opacity * discCoverage(radius, feather);
        result = over(vec4(underGlass(picture, lens, bulge), 1.0) * alpha,
                      vec4(kRingColour, 1.0) * ring);
    }
    if (result.a <= 0.0) discard;
    premultiplied = forTarget(result);
}
