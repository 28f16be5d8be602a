/*
 * Reports a portal on the call where the user goes from outside to inside it, by comparing each
 * portal's state with the one kept from the previous call.
 */
#include "content/PortalTriggers.h"

#include <algorithm>
#include <cmath>

namespace mrd {
namespace {

constexpr float kLeastHalfWidth = 0.3f; // a thinner box could be crossed between two frames
constexpr float kBodyMargin = 0.2f;

bool isInside(const Portal& portal, Vec3 eye, float floorY) {
    if (portal.menuOnly || portal.isCurrentScene) return false;
    if (portal.proximity) return distance(eye, portal.position) <= portal.proximityDistance;

    const auto within = [](float offset, float width) {
        return std::abs(offset) <= std::max(std::abs(width) / 2, kLeastHalfWidth);
    };
    const Vec3 centre = portal.position;
    // The box's height plays no part: its centre has to lie between 0.2 below the floor and 0.2
    // above the eye.
    return portal.collision && within(eye.x - centre.x, portal.scale.x) &&
           within(eye.z - centre.z, portal.scale.z) && centre.y >= floorY - kBodyMargin &&
           centre.y <= eye.y + kBodyMargin;
}

} // namespace

int PortalTriggers::update(const SceneDescription& scene, Vec3 eye, float floorY) {
    // Starting as inside keeps the first call from firing.
    if (inside_.size() != scene.portals.size()) inside_.assign(scene.portals.size(), true);

    int entered = kNoPortal;
    for (int i = 0; i < int(inside_.size()); ++i) {
        const bool inside = isInside(scene.portals[i], eye, floorY);
        // A second portal entered in the same call isn't reported, and has to be left before it
        // can fire.
        if (inside && !inside_[i] && entered == kNoPortal) entered = i;
        inside_[i] = inside;
    }
    return entered;
}

} // namespace mrd
