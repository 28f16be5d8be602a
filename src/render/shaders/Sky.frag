#version 450
#extension GL_EXT_multiview : require
// A dark sky that glows behind the emblem, over a ground of rings that drift outwards.
#include "Disc.glsl"
#include "Home.glsl"

layout(location = 0) in vec2 projectedPoint;
layout(location = 0) out vec4 colour;

const float kRingsPerMetre = 1.0 / 0.35;
const float kRingsPerSecond = 0.05;
const float kRingHalfWidth = 0.015;
const float kMinDescent = 1e-4; // keeps the ground's distance finite at the horizon and above it

vec3 sky(vec3 eye, vec3 ray) {
    const float glow = pow(max(dot(ray, normalize(home.centre - eye)), 0.0), 18.0);
    return mix(kHorizon, kDusk, smoothstep(0.0, 0.7, ray.y)) + kWarm * (0.1 * glow);
}

vec3 ground(vec3 eye, vec3 ray) {
    const float travel = max(eye.y - home.floorY, 0.0) / max(-ray.y, kMinDescent);
    const float radius = length(eye.xz + ray.xz * travel - home.centre.xz);
    const float rings = kRingsPerMetre * radius - kRingsPerSecond * home.time;
    const float line = lineCoverage(rings - round(rings), kRingHalfWidth, featherOf(rings));
    const float fade = exp(-0.35 * radius) * smoothstep(0.2, 0.6, radius);
    const float pool = exp(-3.0 * radius * radius);
    return mix(kDusk + kRingGreen * (0.09 * line * fade) + kWarm * (0.1 * pool), kHorizon,
               fogAt(travel));
}

void main() {
    const vec3 eye = home.eyePosition[gl_ViewIndex].xyz;
    const vec4 point = home.invViewProj[gl_ViewIndex] * vec4(projectedPoint, 0.5, 1.0);
    const vec3 ray = normalize(point.xyz / point.w - eye);

    // The ground takes a derivative, so every pixel works it out, above the horizon too.
    const vec3 below = ground(eye, ray);
    colour = forTarget(vec4(ray.y < 0.0 ? below : sky(eye, ray), 1.0));
}
