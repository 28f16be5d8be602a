#version 450
// Culls each active splat or turns it into an ellipse on the screen, with a key to sort it by.
#include "ActiveSplats.glsl"

layout(std430, binding = kShapesBinding) readonly buffer Shapes {
    uvec4 shapes[]; // halves: the rotation's x, y, z, w, then the scale
};
layout(std430, binding = kColoursBinding) readonly buffer Colours {
    uvec2 colours[];
};
layout(std430, binding = kProjectedBinding) writeonly buffer Projected {
    ProjectedSplat projected[];
};
layout(std430, binding = kKeysBinding) writeonly buffer Keys {
    uint keys[];
};
layout(std430, binding = kVisibleCountBinding) buffer VisibleCount {
    uint visibleCount;
};

const float kTwoPi = 6.283185;
const float kMinDepth = 0.001;
const float kMaxRadius = 1024.0;    // pixels; bounds the fill cost of one splat
const float kMinVariance = 0.1;     // keeps a shrunken needle from vanishing
const float kDrawDilation = 1.2;    // 0.3 square pixels: the low-pass that scenes are trained with
const float kCullDilation = 0.3;    // what the size and footprint tests add instead
const float kMinEigenvector = 1e-6; // below this the ellipse is a circle, and any axis will do

shared uint groupCount;

// Of the screen ellipse, in square half pixels.
struct Covariance {
    float xx, xy, yy;
    float determinant;
};

// By the bits, since a driver may assume that floats are finite and fold isnan away.
bool allFinite(vec4 v) {
    const uvec4 exponent = uvec4(0x7F800000);
    return all(notEqual(floatBitsToUint(v) & exponent, exponent));
}

vec3 rotateBack(vec4 q, vec3 v) {
    const vec3 t = 2.0 * cross(v, q.xyz);
    return v + q.w * t + cross(t, q.xyz);
}

Covariance screenCovariance(uvec4 shape, vec3 inView) {
    // The rows of the Jacobian of the map from scene space to the screen, up to a common sign,
    const mat3 rows = transpose(mat3(frame.sceneToView));
    const float z = min(inView.z, -kMinDepth);
    const vec3 jx = (rows[0] - rows[2] * (inView.x / z)) * (frame.focal.x / z);
    const vec3 jy = (rows[1] - rows[2] * (inView.y / z)) * (frame.focal.y / z);

    // taken into the frame in which the splat is a unit sphere.
    const vec4 rotation = unpackHalf4(shape.xy);
    const vec3 scale = unpackHalf4(shape.zw).xyz;
    const vec3 a = rotateBack(rotation, jx) * scale;
    const vec3 b = rotateBack(rotation, jy) * scale;

    // xx * yy - xy * xy would cancel to noise for a long thin splat and make it flicker.
    const vec3 normal = cross(a, b);
    return Covariance(dot(a, a), dot(a, b), dot(b, b), dot(normal, normal));
}

Covariance dilate(Covariance c, float by) {
    return Covariance(c.xx + by, c.xy, c.yy + by, c.determinant + by * (c.xx + c.yy + by));
}

bool isTooSmall(Covariance c) {
    // Both eigenvalues lie below the limit.
    const float limit = frame.minSplatPixels * frame.minSplatPixels * 0.125;
    return limit > 0.5 * (c.xx + c.yy) && (limit - c.xx) * (limit - c.yy) > c.xy * c.xy;
}

bool isTooFaint(Covariance c, float opacity, vec4 centres) {
    const float radius = min(length(centres.xy), length(centres.zw));
    const float band = max(1.0 - frame.peripheralRadius, 1e-4);
    const float outwards = smoothstep(0.0, band, radius - frame.peripheralRadius);
    return kTwoPi * opacity * sqrt(c.determinant) <
           frame.minFootprint + frame.peripheralFootprint * outwards;
}

bool isOffScreen(vec2 centre, vec2 reach) {
    return any(greaterThan((abs(centre) - 1.0) * 0.5 * frame.viewport, reach));
}

// The axes reach sqrt(8) standard deviations, in half pixels.
void ellipseAxes(vec3 covariance, float maxRadius, out vec2 major, out vec2 minor) {
    const float xx = covariance.x, xy = covariance.y, yy = covariance.z;
    const float mean = 0.5 * (xx + yy), lean = 0.5 * (xx - yy);
    const float spread = length(vec2(lean, xy));
    const vec2 variances = vec2(mean + spread, max(mean - spread, kMinVariance));
    const vec2 radii = min(sqrt(2.0 * variances), maxRadius);

    // Of the eigenvector's two forms, the one that adds: the other is rounding noise when xy is 0.
    const vec2 along = lean >= 0.0 ? vec2(spread + lean, xy) : vec2(xy, spread - lean);
    const vec2 axis = spread > kMinEigenvector ? normalize(along) : vec2(1.0, 0.0);
    major = axis * (2.0 * radii.x);
    minor = vec2(axis.y, -axis.x) * (2.0 * radii.y);
}

// Ascending keys run far to near. A float's bits grow with its logarithm, so near splats get the
// finer steps.
uint depthKey(vec3 position) {
    const vec3 fromEye = position - frame.eye;
    const float depth = hasFlag(kSquaredDepthFlag) ? dot(fromEye, fromEye)
                                                   : max(-dot(fromEye, frame.backward), 0.0);
    // abs, since the bits of -0 are the lowest integer.
    const float steps = float(floatBitsToInt(abs(depth)) - frame.minDepthBits) * frame.keyScale;
    return frame.keyMask - uint(clamp(steps, 0.0, float(frame.keyMask)));
}

// The tests run from the cheapest to the dearest. False for a splat that isn't drawn.
bool project(uint index, out ProjectedSplat splat, out uint key) {
    const vec4 position = vec4(positions[index].xyz, 1.0);
    const float opacity = positions[index].w;
    if (opacity <= frame.alphaCutoff) return false;

    const vec3 inView = (frame.sceneToView * position).xyz;
    if (inView.z > 0.0) return false;

    const vec4 clip0 = frame.sceneToClip[0] * position;
    const vec4 clip1 = frame.sceneToClip[1] * position;
    const vec4 centres = vec4(clip0.xy / clip0.w, clip1.xy / clip1.w);
    const Covariance bare = screenCovariance(shapes[index], inView);
    if (!allFinite(centres) || !allFinite(vec4(bare.xx, bare.xy, bare.yy, clip0.w))) return false;

    const Covariance tested = dilate(bare, kCullDilation);
    if (isTooSmall(tested) || isTooFaint(tested, opacity, centres)) return false;

    const Covariance drawn = dilate(bare, kDrawDilation);
    const float maxRadius = min(kMaxRadius, min(frame.viewport.x, frame.viewport.y));
    const vec2 reach = sqrt(2.0 * vec2(drawn.xx, drawn.yy));
    const vec2 cappedReach = min(reach, maxRadius);
    if (isOffScreen(centres.xy, cappedReach) && isOffScreen(centres.zw, cappedReach)) return false;

    const vec4 colour = unpackHalf4(colours[index]);
    if (!allFinite(colour)) return false;

    // An ellipse over the cap shrinks as a whole and so keeps its shape.
    const float excess = max(1.0, max(reach.x, reach.y) / maxRadius);
    vec2 major, minor;
    ellipseAxes(vec3(drawn.xx, drawn.xy, drawn.yy) / (excess * excess), maxRadius, major, minor);

    const float packedOpacity = sqrt(max(opacity, 0.0)) / kMaxRootOpacity;
    splat = ProjectedSplat(centres, clip0.w, packHalf2x16(major), packHalf2x16(minor),
                           packUnorm4x8(vec4(colour.rgb, packedOpacity)));
    key = depthKey(position.xyz);
    return true;
}

// With one global atomic a group. Every invocation must call it.
void countVisible(bool visible) {
    const bool leader = gl_LocalInvocationIndex == 0;
    if (leader) groupCount = 0;
    barrier();
    if (visible) atomicAdd(groupCount, 1);
    barrier();
    if (leader && groupCount > 0) atomicAdd(visibleCount, groupCount);
}

void main() {
    // Each splat has a fixed slot, and the sort is stable. Slots handed out by an atomic would let
    // splats with equal keys trade places from frame to frame, and the picture shimmer.
    const uint slot = gl_GlobalInvocationID.x;
    bool visible = false;
    if (slot < frame.activeCount) {
        ProjectedSplat splat;
        uint key;
        visible = project(activeSplat(slot), splat, key);
        if (visible) projected[slot] = splat;

        if (!hasFlag(kCpuSortFlag)) {
            keys[slot] = visible ? key : kNoKey;
        } else if (!visible) {
            projected[slot].w = 0.0;
        }
    }
    countVisible(visible);
}
