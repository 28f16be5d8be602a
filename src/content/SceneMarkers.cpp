/*
 * Rebuilds the marker list on each update and works out where a popup opens. chooseHotspots has to
 * run first, as the occlusion test and the list both walk the candidates it leaves in `chosen_`.
 */
#include "content/SceneMarkers.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "content/PlayOrigin.h"
#include "content/SceneQueries.h"

namespace mrd {

void SceneMarkers::chooseHotspots(const SceneDescription& scene, Vec3 eye) {
    chosen_.clear();
    for (int i = 0; i < int(scene.hotspots.size()); ++i) {
        const Vec3 offset = scene.hotspots[i].position - eye;
        if (scene.hotspots[i].visibleFrom(eye)) chosen_.push_back({dot(offset, offset), i});
    }
    // nth_element brings the nearest kMaxMarkers to the front without sorting the rest. Squared
    // distances give the same order as distances.
    if (chosen_.size() > kMaxMarkers) {
        std::nth_element(chosen_.begin(), chosen_.begin() + kMaxMarkers, chosen_.end());
        chosen_.resize(kMaxMarkers);
    }
    std::sort(chosen_.begin(), chosen_.end(), std::greater());
}

void SceneMarkers::updateOcclusion(const SceneDescription& scene, Vec3 eye,
                                   const nav::HitTest& surface) {
    constexpr uint32_t kFramesPerTest = 8;
    // The count goes up on each call, so tests fall on calls 0, 8, 16 and so on, or at once when
    // the number of hotspots changes. A hotspot first chosen in between shows undimmed until the
    // next test.
    if (frame_++ % kFramesPerTest != 0 && occlusion_.size() == scene.hotspots.size()) return;

    // Only hotspots that get a marker are tested, so the cost doesn't grow with the document.
    occlusion_.assign(scene.hotspots.size(), 1);
    for (const Candidate& chosen : chosen_) {
        const Hotspot& hotspot = scene.hotspots[chosen.index];
        occlusion_[chosen.index] = occlusionAlpha(surface, eye, hotspot.position, hotspot.radius());
    }
}

void SceneMarkers::update(const SceneDescription& scene, Vec3 eye, const nav::HitTest& surface,
                          Pointed hovered, int popupHotspot) {
    chooseHotspots(scene, eye);
    updateOcclusion(scene, eye, surface);

    markers_.clear();
    for (const Candidate& chosen : chosen_) {
        const Hotspot& hotspot = scene.hotspots[chosen.index];
        const bool isHovered = chosen.index == hovered.hotspot;
        // A hovered hotspot ignores occlusion, so it shows at its full opacity.
        markers_.push_back({.position = hotspot.position,
                            .radius = hotspot.radius(),
                            .colour = hotspot.tint(isHovered ? 1 : occlusion_[chosen.index]),
                            .emphasis = isHovered || chosen.index == popupHotspot ? 1.0f : 0.0f});
    }
    // Portals go in document order, not by distance, and get no place once hotspots fill the list.
    for (int i = 0; i < int(scene.portals.size()) && markers_.size() < kMaxMarkers; ++i) {
        const Portal& portal = scene.portals[i];
        if (!portal.hasMarker()) continue;
        markers_.push_back({.position = portal.position,
                            .radius = portal.radius(),
                            .colour = portal.tint(),
                            .emphasis = i == hovered.portal ? 1.0f : 0.0f});
    }
}

Pose popupPose(const Pose& head) {
    constexpr Vec3 kFromHead{0, -0.05f, -0.95f};
    // Just the heading is taken, so the popup stays upright and level however the head is pitched.
    // Looking straight up or down gives NaN, which becomes 0.
    const float heading = nav::yawOf(head.forward());
    const float yaw = std::isfinite(heading) ? heading : 0;
    return {axisAngle(kUp, yaw), head.position + rotateY(kFromHead, yaw)};
}

} // namespace mrd
