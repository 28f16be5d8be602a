/*
 * Answers questions about a scene that has been read: what a ray hits, how a marker looks, where a
 * teleport leads, whether a target is hidden and what the portal menu lists. Picking treats
 * hotspots and portals as spheres and shares one search, which differs just in the test an entry
 * must pass. Nothing here changes the scene.
 */
#include "content/SceneQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace mrd {
namespace {

// Takes absolute values, since a mirrored scale is negative: (1, -4, 2) gives 2.
float halfLargest(Vec3 scale) {
    return std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)}) / 2;
}

Tint tintOf(uint32_t color, float alpha) {
    // The shift binds tighter than the mask. For 0xFF7DD3FC, red is 0x7D, or 125 / 255, about
    // 0.49. The top byte is never read.
    const auto channel = [&](int shift) { return float(color >> shift & 0xFF) / 255; };
    return {channel(16), channel(8), channel(0), alpha};
}

/// The index of the nearest sphere along a ray, the earlier one on a tie, or `none`.
template <class Entry, class Predicate>
int pickNearest(const std::vector<Entry>& entries, Vec3 origin, Vec3 direction, int none,
                Predicate pickable) {
    int picked = none;
    float nearest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < int(entries.size()); ++i) {
        const Entry& entry = entries[i];
        const auto hit = raySphereDistance(origin, direction, entry.position, entry.radius());
        // A rejected entry leaves `nearest` alone, so it doesn't block a pickable one behind it.
        // The strict comparison is what keeps the earlier entry on a tie.
        if (hit && *hit < nearest && pickable(entry)) {
            picked = i;
            nearest = *hit;
        }
    }
    return picked;
}

} // namespace

float Hotspot::radius() const {
    return halfLargest(scale);
}

bool Hotspot::visibleFrom(Vec3 eye) const {
    // Drawing and picking share this test, so a marker without size or opacity can't be picked
    // either.
    if (startHidden || opacity <= 0 || radius() <= 0) return false;
    return visibilityRange <= 0 || distance(eye, position) <= visibilityRange;
}

Tint Hotspot::tint(float fade) const {
    return tintOf(color, std::clamp(opacity * fade, 0.0f, 1.0f));
}

bool Hotspot::hasMedia() const {
    return !photos.empty() || !externalLinkUrl.empty() || typeText == "video";
}

float Portal::radius() const {
    return halfLargest(scale);
}

bool Portal::hasMarker() const {
    return !menuOnly && !collision && type != "plane" && radius() > 0;
}

Tint Portal::tint() const {
    constexpr float kAlpha = 0.85f, kCurrentSceneAlpha = 0.4f;
    return tintOf(color, isCurrentScene ? kCurrentSceneAlpha : kAlpha);
}

int SceneDescription::pickHotspot(Vec3 eye, Vec3 origin, Vec3 direction) const {
    return pickNearest(hotspots, origin, direction, kNoHotspot,
                       [&](const Hotspot& hotspot) { return hotspot.visibleFrom(eye); });
}

int SceneDescription::pickPortal(Vec3 origin, Vec3 direction) const {
    return pickNearest(portals, origin, direction, kNoPortal, [](const Portal& portal) {
        // A proximity portal may have a marker but isn't picked, as it is entered by coming near.
        return portal.hasMarker() && !portal.proximity && !portal.isCurrentScene;
    });
}

std::optional<ViewPose> SceneDescription::resolveTarget(const TeleportTarget& target) const {
    switch (target.kind) {
        case TeleportTarget::Kind::None: break;
        case TeleportTarget::Kind::Waypoint:
            // As a size_t, kNoStop and other negative indices become huge, so the one comparison
            // rejects them along with those past the end.
            if (size_t(target.waypoint) < waypoints.size()) return waypoints[target.waypoint].pose;
            break;
        case TeleportTarget::Kind::Fraction:
            // tourPosition is dereferenced on the strength of this check, so the two must have a
            // value in the same cases. The pose's fovDegrees stays 0, for not given.
            if (const auto forward = tourDirection(target.fraction)) {
                return ViewPose{*tourPosition(target.fraction), *forward};
            }
            break;
        case TeleportTarget::Kind::View:
            if (const auto view = std::ranges::find(views, target.viewId, &SceneView::id);
                view != views.end()) {
                return view->pose;
            }
            break;
        case TeleportTarget::Kind::Orbit: return target.orbit;
    }
    return std::nullopt;
}

std::optional<float> raySphereDistance(Vec3 origin, Vec3 direction, Vec3 centre, float radius) {
    // Working from the point of closest approach stays accurate for a small sphere far away.
    const float closest = dot(centre - origin, direction);
    // The part of the way to the centre that is square to the ray, which holds only for a
    // direction of unit length. For a sphere of radius 1 that lies 10 straight ahead, `closest` is
    // 10, `aside` is zero and the hit is at 9.
    const Vec3 aside = centre - origin - direction * closest;
    const float halfChordSquared = radius * radius - dot(aside, aside);
    if (halfChordSquared < 0) return std::nullopt;

    const float halfChord = std::sqrt(halfChordSquared);
    // From inside the sphere the near hit lies behind the origin, so the far one counts: `closest`
    // 0.5 and half chord 1 give 1.5. If that is negative too, the whole sphere is behind.
    if (closest >= halfChord) return closest - halfChord;
    if (closest + halfChord >= 0) return closest + halfChord;
    return std::nullopt;
}

float occlusionAlpha(const nav::HitTest& test, Vec3 eye, Vec3 target, float radius) {
    constexpr float kEyeClearance = 0.2f;
    constexpr float kLeastTargetClearance = 0.15f;
    constexpr float kMaxDistance = 2000; // nothing is drawn as far away as this

    const float range = distance(eye, target);
    // Stops short of the sphere's near side by a further margin, so a surface that the target
    // rests on doesn't hide it. At range 5 and radius 0.5, the test runs from 0.2 to 4 metres.
    const float end = range - radius - std::max(radius, kLeastTargetClearance);
    // Without a hit test, or with too little way left to test, the target counts as in view. For a
    // radius of 0 or more this also keeps `range` above zero for the division below.
    if (!test || end <= kEyeClearance) return 1;
    const auto at = [&](float meters) { return lerp(eye, target, meters / range); };
    return test(at(kEyeClearance), at(std::min(end, kMaxDistance))) ? kOccludedAlpha : 1;
}

std::vector<int> portalMenu(const SceneDescription& scene) {
    // Filled in a pass of its own, because a menu-only portal may come after those it stands for.
    // The views point into the scene's strings.
    std::unordered_set<std::string_view> menuOnlyTargets;
    for (const Portal& portal : scene.portals) {
        if (portal.menuOnly) menuOnlyTargets.insert(portal.targetSceneId);
    }

    std::vector<int> listed;
    std::vector<float> order(scene.portals.size());
    for (int i = 0; i < int(scene.portals.size()); ++i) {
        // A portal of the menu's own stands for all others to the same scene.
        const Portal& portal = scene.portals[i];
        const bool shown = portal.showInMenu && !menuOnlyTargets.contains(portal.targetSceneId);
        // A menu-only portal is listed whatever its showInMenu says.
        if (!portal.menuOnly && !shown) continue;
        // A portal without an order takes its place in the list so far, which also keeps NaN out
        // of the sort. Orders of none, 5 and none become 0, 5 and 2, so the third portal comes
        // second. On equal orders the stable sort keeps the document's order.
        order[i] = std::isnan(portal.menuOrder) ? float(listed.size()) : portal.menuOrder;
        listed.push_back(i);
    }
    std::ranges::stable_sort(listed, {}, [&](int i) { return order[i]; });
    return listed;
}

} // namespace mrd
