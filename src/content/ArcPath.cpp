/*
 * Samples the flight of a thrown projectile in fixed time steps and tests each step for a landing,
 * on the scene's surface or on a level plane. The first landing ends the arc; otherwise it stops
 * past its limits or after the last step and stays invalid, with its points kept. Two further
 * functions work on plain points: one shortens a move, the other spaces samples along a polyline.
 */
#include "content/ArcPath.h"

#include <algorithm>
#include <cmath>

namespace mrd::nav {
namespace {

constexpr float kStepSeconds = 0.04f;
constexpr int kMaxSteps = 150;
constexpr float kGroundAbove = 2;    // how far over a falling arc a missed floor is looked for
constexpr float kGroundBelow = 1.5f; // a floor this near underneath is still to be landed on

std::optional<Vec3> landOnSurface(const HitTest& test, Vec3 from, Vec3 to) {
    if (const auto hit = test(from, to)) return hit;
    if (!(to.y < from.y)) return std::nullopt;

    // A floor of splats has gaps. An arc that has slipped through one finds the floor above it.
    const auto above = test(to, to + kUp * kGroundAbove);
    // The surface overhead is taken only when no floor lies close below, because a later step can
    // still reach that one.
    return above && !test(to, to - kUp * kGroundBelow) ? above : std::nullopt;
}

std::optional<Vec3> landOnPlane(float floorY, Vec3 from, Vec3 to) {
    // A step that ends exactly on the plane is left to the next one, which then starts on it. The
    // strict comparison also keeps the divisor below above 0.
    if (!(from.y >= floorY && floorY > to.y)) return std::nullopt;
    const Vec3 crossing = lerp(from, to, (from.y - floorY) / (from.y - to.y));
    return Vec3{crossing.x, floorY, crossing.z};
}

} // namespace

ArcPath teleportArc(const HitTest& test, Vec3 start, Vec3 direction, const MotionLimits& limits,
                    float floorY, float dropLimit) {
    constexpr Vec3 kSpeedGain = kUp * (-kGravity * kStepSeconds);

    ArcPath arc{.points = {start}};
    Vec3 velocity = direction * limits.launchSpeed;
    for (int step = 0; step < kMaxSteps; ++step) {
        const Vec3 from = arc.points.back();
        // Half the gain makes this the mean velocity of the step, so the points lie on the true
        // parabola.
        const Vec3 to = from + (velocity + kSpeedGain / 2) * kStepSeconds;
        velocity += kSpeedGain;

        const auto landing = test ? landOnSurface(test, from, to) : landOnPlane(floorY, from, to);
        arc.points.push_back(landing.value_or(to));
        if (landing) {
            arc.valid = true;
            arc.target = *landing;
            break;
        }
        if (length(flatten(to - start)) > limits.reach || to.y < start.y - dropLimit) break;
    }
    return arc;
}

Vec3 limitStep(Vec3 from, Vec3 target, float maxDistance) {
    const Vec3 back = flatten(from - target);
    return target + normalizeOr(back, {}) * std::min(length(back), maxDistance);
}

} // namespace mrd::nav

namespace mrd {

std::vector<Vec3> resampleByLength(std::span<const Vec3> points, int segments) {
    constexpr float kLeastSpan = 1e-6f;
    if (points.empty() || segments < 1) return {};

    std::vector<float> lengths(points.size());
    for (size_t i = 1; i < points.size(); ++i) {
        lengths[i] = lengths[i - 1] + distance(points[i], points[i - 1]);
    }

    std::vector<Vec3> samples;
    samples.reserve(size_t(segments) + 1);
    // Kept between samples, since the wanted length only grows. With lengths 0, 1, 4 and two
    // segments, the middle sample wants 2 and lies a third of the way along the second piece.
    size_t next = 1;
    for (int j = 0; j <= segments; ++j) {
        const float wanted = float(j) * lengths.back() / float(segments);
        while (next < points.size() && wanted > lengths[next]) {
            ++next;
        }
        // Reached by a single point, or when rounding carries `wanted` past the total length.
        if (next == points.size()) {
            samples.push_back(points.back());
            continue;
        }
        const float span = lengths[next] - lengths[next - 1];
        const float f = span > kLeastSpan ? (wanted - lengths[next - 1]) / span : 0;
        samples.push_back(lerp(points[next - 1], points[next], f));
    }
    return samples;
}

} // namespace mrd
