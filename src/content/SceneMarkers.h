#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Pose.h"
#include "content/HitTest.h"
#include "content/SceneDescription.h"
#include "render/Renderer.h"

namespace mrd {

/// What a pointer is on: a portal, a hotspot or neither.
struct Pointed {
    int portal = kNoPortal;
    int hotspot = kNoHotspot;

    explicit operator bool() const { return *this != Pointed{}; }
    bool operator==(const Pointed&) const = default;
};

/// The markers that show a scene's hotspots and portals. Each scene takes a new one.
class SceneMarkers {
public:
    /// Lists the nearest visible hotspots from far to near, then portals while there is room.
    /// Hotspots behind `surface` are dimmed, which is looked into every few calls.
    void update(const SceneDescription& scene, Vec3 eye, const nav::HitTest& surface,
                Pointed hovered, int popupHotspot);

    void clear() { markers_.clear(); }

    /// At most kMaxMarkers.
    std::span<const Marker> list() const { return markers_; }

private:
    struct Candidate {
        float distanceSquared;
        int index;

        auto operator<=>(const Candidate&) const = default;
    };

    void chooseHotspots(const SceneDescription& scene, Vec3 eye);
    void updateOcclusion(const SceneDescription& scene, Vec3 eye, const nav::HitTest& surface);

    std::vector<Marker> markers_;
    std::vector<Candidate> chosen_;
    std::vector<float> occlusion_; ///< an alpha for every hotspot
    uint32_t frame_ = 0;
};

/// Where a hotspot's popup opens: upright, ahead of the head and facing it.
Pose popupPose(const Pose& head);

} // namespace mrd
