#pragma once

#include <cstdint>

#include "content/SceneDescription.h"

namespace mrd {

/// The progress of a tour that plays by itself.
struct TourPlayback {
    bool playing = false;
    float t = 0;
    int32_t direction = 1; ///< -1 on the way back of a ping-pong tour

    /// Plays forward from `progress`, or from the beginning when that is the end. False when the
    /// scene has no path.
    bool start(const SceneDescription& scene, float progress);

    /// Goes on forward from `progress`, even when that is the end.
    void seek(float progress);

    /// Moves on by `dt` seconds. False when not playing, or when the tour has just ended.
    bool advance(const SceneDescription& scene, float dt);
};

} // namespace mrd
