// Antialiased discs of radius 1 with a ring around them. Derivatives are undefined once the pixels
// of a quad have taken different branches, so callers take `feather` first.

float featherOf(float coordinate) {
    return max(1.5 * fwidth(coordinate), 1e-6);
}

float discCoverage(float radius, float feather) {
    return 1.0 - smoothstep(1.0 - feather, 1.0 + feather, radius);
}

float lineCoverage(float offset, float halfWidth, float feather) {
    return 1.0 - smoothstep(halfWidth, halfWidth + feather, abs(offset));
}

// A ring too faint to see is not drawn at all.
float ringStrength(float amount) {
    return amount > 0.01 ? amount : 0.0;
}

vec4 over(vec4 top, vec4 bottom) {
    return top + bottom * (1.0 - top.a);
}
