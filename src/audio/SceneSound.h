#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/SpatialGains.h"

// What the sound director keeps for each sound of a scene.
namespace mrd::audio {

/// The director starts, stops and changes its voices over this time, so that they don't click.
inline constexpr float kDeclickSeconds = 0.02f;

/// The part that every kind of sound has.
struct SceneSound {
    std::string url;
    SharedClip clip; ///< null until it has loaded
    Vec3 position;
    SpatialSettings spatial;
    float volume = 1;
    bool loop = false;
    bool centreNear = false;
    VoiceId voice = kNoVoice;
    bool paused = false; ///< the voice is muted and holds its place
};

struct TourSound {
    WaypointAudio source;
    SceneSound sound;
    int32_t waypoint = kNoStop;
    bool inside = false; ///< the listener was within its radius at the last look
};

struct EmitterSound {
    AudioEmitter source;
    SceneSound sound;
    bool started = false; ///< one that needs no proximity starts once per scene
};

struct HotspotSound {
    /// A change of volume that runs on frame time; the voice plays at volume x gain.
    struct Fade {
        bool running = false;
        float gain = 1;
        float from = 0;
        float to = 1;
        float elapsed = 0;
        float duration = 0;
    };

    Hotspot hotspot;
    SceneSound sound;
    bool autoplayed = false;
    bool inside = false; ///< the proximity trigger holds, so a late clip starts on arrival
    std::vector<bool> groupActive;
    size_t activeGroups = 0;   ///< how many of groupActive are true
    bool pendingStart = false; ///< asked to play before the clip arrived or a voice was free
    float pendingFade = 0;
    Fade fade;
};

} // namespace mrd::audio
