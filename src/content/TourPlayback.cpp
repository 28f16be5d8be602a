/*
 * Moves a tour's progress on by elapsed time at the scene's tourRate(), and applies the loop mode
 * at the ends.
 */
#include "content/TourPlayback.h"

#include <algorithm>
#include <cmath>

namespace mrd {

bool TourPlayback::start(const SceneDescription& scene, float progress) {
    seek(progress > 0 && progress < 1 ? progress : 0);
    playing = scene.hasTour();
    return playing;
}

void TourPlayback::seek(float progress) {
    t = progress;
    direction = 1;
}

bool TourPlayback::advance(const SceneDescription& scene, float dt) {
    if (!playing) return false;
    t += std::max(dt, 0.0f) * scene.tourRate() * float(direction);
    // Through seek(), so that a ping-pong tour turns forward again.
    if (t <= 0) seek(0);
    if (t < 1) return true;

    // Wrapping keeps the overshoot: 1.02 goes on from 0.02.
    t = scene.wraps() ? std::fmod(t, 1.0f) : 1;
    if (scene.loopMode == LoopMode::PingPong) direction = -1;
    playing = scene.loopMode != LoopMode::None;
    return playing;
}

} // namespace mrd
