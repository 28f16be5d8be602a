/*
 * Turns a tour's progress t, from 0 to 1 over the whole path, into positions, directions and stop
 * indices. Each segment between neighbouring stops takes an equal share of t, whatever its length.
 * segmentsAt() scales t to segments, PathPlace splits that into a segment and a fraction, and the
 * stops around it are then blended.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "content/SceneDescription.h"

namespace mrd {
namespace {

int segmentCount(const SceneDescription& scene) {
    // Callers divide by the count, so it must not be 0 without a tour.
    if (!scene.hasTour()) return 1;
    // A wrapping tour has one more segment, from the last stop back to the first: 4 stops make 4
    // segments, or 3 when open.
    return int(scene.waypoints.size()) - (scene.wraps() ? 0 : 1);
}

/// Progress as a count of segments from the first stop.
float segmentsAt(const SceneDescription& scene, float t) {
    // std::fmod keeps the sign of t, hence the added 1 and the second call: -0.25 becomes 0.75.
    // When wrapping, t = 1 becomes 0; an open path keeps it as its end.
    const float progress =
        scene.wraps() ? std::fmod(std::fmod(t, 1.0f) + 1, 1.0f) : std::clamp(t, 0.0f, 1.0f);
    // NaN gets through both branches, and converting it to int in PathPlace would be undefined.
    return std::isnan(progress) ? 0 : progress * float(segmentCount(scene));
}

/// A place on the path of a scene that has one.
class PathPlace {
public:
    PathPlace(const SceneDescription& scene, float t) : scene_(scene) {
        const float segments = segmentsAt(scene, t);
        // The end of an open path belongs to its last segment, with fraction 1: for 4 stops, t = 1
        // gives 3 segments, so segment 2.
        segment_ = std::min(int(segments), segmentCount(scene) - 1);
        fraction_ = segments - float(segment_);
    }

    /// How far along its segment the place lies, from 0 to 1.
    float fraction() const { return fraction_; }

    /// The stop that many after the one the segment starts at.
    const Waypoint& stop(int ahead) const {
        // `ahead` runs from -1 to 2. Adding `count` keeps the wrapped index from going negative,
        // and on an open path the end stops stand in for the neighbours they lack.
        const int count = int(scene_.waypoints.size()), index = segment_ + ahead;
        return scene_
            .waypoints[scene_.wraps() ? (index + count) % count : std::clamp(index, 0, count - 1)];
    }

private:
    const SceneDescription& scene_;
    int segment_;
    float fraction_;
};

Vec3 cubicBezier(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float f) {
    const float g = 1 - f;
    return a * (g * g * g) + b * (3 * g * g * f) + c * (3 * g * f * f) + d * (f * f * f);
}

} // namespace

std::optional<Vec3> SceneDescription::tourPosition(float t) const {
    if (!hasTour()) return std::nullopt;
    const PathPlace place(*this, t);
    const Waypoint& stop = place.stop(0);
    const Vec3 from = stop.pose.position, to = place.stop(1).pose.position;
    if (linearPath) return lerp(from, to, place.fraction());

    // With these handles the curve is the uniform Catmull-Rom spline through the stops.
    Vec3 out = (to - place.stop(-1).pose.position) / 6;
    // Handles are offsets from their own stop, so this one points back from `to`.
    Vec3 in = (from - place.stop(2).pose.position) / 6;
    if (stop.bezier && stop.hasHandleOut) out = stop.handleOut;
    if (stop.bezier && stop.hasHandleInNext) in = stop.handleInNext;
    return cubicBezier(from, from + out, to + in, to, place.fraction());
}

std::optional<Vec3> SceneDescription::tourDirection(float t) const {
    constexpr float kLeastBlend = 1e-4f;
    if (!hasTour()) return std::nullopt;
    const PathPlace place(*this, t);
    const Vec3 from = place.stop(0).pose.forward, to = place.stop(1).pose.forward;

    // Opposite directions cancel halfway.
    const Vec3 nearer = normalizeOr(place.fraction() < 0.5f ? from : to, {});
    const Vec3 direction = normalizeOr(lerp(from, to, place.fraction()), nearer, kLeastBlend);
    return direction == Vec3{} ? std::nullopt : std::optional(direction);
}

float SceneDescription::tourRate() const {
    constexpr float kSegmentsPerSecond = 3; // at speed 1
    if (autoplaySpeed >= 0) {
        // At speed 1, 6 segments give a rate of 0.5, so the tour takes 2 seconds. The cap keeps
        // the rate finite, as infinity times a `dt` of 0 would be NaN.
        return std::min(autoplaySpeed * kSegmentsPerSecond / float(segmentCount(*this)),
                        std::numeric_limits<float>::max());
    }
    float totalMs = 0;
    for (const Waypoint& stop : waypoints) {
        totalMs += stop.durationMs;
    }
    // A negative speed leaves the timing to the stops: 8000 ms in all give 0.125 a second. The
    // minimum of 1 ms prevents a division by zero.
    return 1000 / std::max(totalMs, 1.0f);
}

float SceneDescription::waypointProgress(int index) const {
    return hasTour() ? std::clamp(float(index) / float(segmentCount(*this)), 0.0f, 1.0f) : 0;
}

int SceneDescription::waypointAt(float t) const {
    // Rounds to the nearest stop. The remainder matters when wrapping: with 4 stops, t = 0.9 gives
    // 3.6, then 4, which is stop 0 again.
    return hasTour() ? int(std::lround(segmentsAt(*this, t))) % int(waypoints.size()) : 0;
}

int SceneDescription::stepWaypoint(int current, int direction) const {
    const bool allSkip = std::ranges::all_of(waypoints, &Waypoint::skipOnNextPrev);
    std::vector<int> stops; // in the order in which stepping meets them
    for (int i = 0; i < int(waypoints.size()); ++i) {
        if (allSkip || !waypoints[i].skipOnNextPrev) stops.push_back(i);
    }
    if (stops.empty()) return kNoStop;
    if (direction <= 0) std::ranges::reverse(stops);

    for (const int stop : stops) {
        if (direction > 0 ? stop > current : stop < current) return stop;
    }
    if (wraps()) return stops.front();
    // At the last stop that stepping can reach, the user stays. Beyond it there is none: going
    // forward from 3 with only 0 and 2 to step to gives kNoStop.
    return stops.back() == current ? current : kNoStop;
}

} // namespace mrd
