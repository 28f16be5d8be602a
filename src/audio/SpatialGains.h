#pragma once

#include "audio/Mixer.h"
#include "base/Pose.h"
#include "content/PlayOrigin.h"
#include "content/SceneDescription.h"

namespace mrd::audio {

/// Who hears the scene, in its coordinates. The directions are of unit length.
struct Listener {
    Vec3 position;
    Vec3 forward = kForward;
    Vec3 right = kRight;
};

/// The listener for a head pose in the play space.
inline Listener listenerAt(const Pose& head, const nav::PlayOrigin& origin) {
    return {.position = origin.toWorld(head.position),
            .forward = origin.rotate(head.forward()),
            .right = origin.rotate(head.right())};
}

/// Whether a sound comes from its place, and how it then falls off with distance.
struct SpatialSettings {
    bool spatialSound = false;
    DistanceModel distanceModel = DistanceModel::Linear;
    float refDistance = 1;
    float maxDistance = 10;
    float rolloffFactor = 1;
};

/// The gains that place a sound for the listener, by the distance models and the stereo panning of
/// the Web Audio API. A sound behind pans like its mirror image in front, and `centreNear` narrows
/// the pan within a metre. Input that gives no finite gains gives silence.
Gains spatialGains(const SpatialSettings& settings, Vec3 position, const Listener& listener,
                   bool monoSource, bool centreNear);

} // namespace mrd::audio
