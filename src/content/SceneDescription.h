#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/Vec3.h"

// What a gallery scene's document adds to its splats. Positions are in the scene's space and in
// metres, volumes are linear gains, colours are 0xAARRGGBB, and a field's initial value is what it
// holds when the document doesn't give it.
namespace mrd {

inline constexpr int kNoStop = -1;
inline constexpr int kNoHotspot = -1;
inline constexpr int kNoPortal = -1;

// Every frame walks these lists whole, as they have no spatial index, so a scene keeps at most
// this many of each, the first in the document, and its reader leaves the rest out. They hold the
// sound director to a small share of a frame even with every list full.
inline constexpr size_t kMaxStops = 1024;
inline constexpr size_t kMaxStopSounds = 1024; ///< of all stops together
inline constexpr size_t kMaxHotspots = 1024;
inline constexpr size_t kMaxTriggerGroups = 4096; ///< of all hotspots together
inline constexpr size_t kMaxPortals = 256;
inline constexpr size_t kMaxEmitters = 1024;

/// How many entries of each bounded list a document gave beyond the bound.
struct LeftOut {
    size_t stops = 0;
    size_t stopSounds = 0;
    size_t hotspots = 0;
    size_t triggerGroups = 0;
    size_t portals = 0;
    size_t emitters = 0;
};

enum class LoopMode : int32_t { Loop = 0, PingPong = 1, None = 2 };
enum class DistanceModel : int32_t { Linear = 0, Inverse = 1, Exponential = 2 };

/// The background track, which plays on from scene to scene.
struct CrossSceneAudio {
    bool enabled = false; ///< implies a URL
    std::string url;
    float volume = 1;
    bool loop = true;
    bool fade = true;
};

struct ViewPose {
    Vec3 position;
    Vec3 forward = kForward; ///< of unit length
    float fovDegrees = 0;    ///< 0 when not given
};

/// A sound of a tour stop.
struct WaypointAudio {
    std::string url; ///< never empty
    float volume = 1;
    bool loop = false;
    bool autoplay = false;
    bool tourOnly = false;
    bool stopOnExit = true;
    float radius = 1;
    bool spatialSound = false;
    DistanceModel distanceModel = DistanceModel::Exponential;
    float refDistance = 1;
    float maxDistance = 1000;
    float rolloffFactor = 1;
};

/// A tour stop, with the segment of the path that starts at it.
struct Waypoint {
    std::string id;
    std::string name;
    std::string text;
    std::vector<WaypointAudio> audio;
    ViewPose pose;
    float triggerDistance = 1; ///< any finite number
    bool hideInMenu = false;
    bool skipOnNextPrev = false;
    bool hideNameInViewer = false;
    bool bezier = false;
    bool hasHandleOut = false;
    bool hasHandleInNext = false;
    Vec3 handleOut;    ///< from this stop to the first control point
    Vec3 handleInNext; ///< from the next stop to the second control point
    float durationMs = 2000;
};

/// A viewpoint that is no part of the tour.
struct SceneView {
    std::string id; ///< never empty
    std::string name;
    ViewPose pose;
    bool showInMenu = false;
};

/// Where selecting a hotspot takes the user. Only the field that belongs to `kind` means anything.
struct TeleportTarget {
    enum class Kind : int32_t { None = 0, Waypoint = 1, Fraction = 2, View = 3, Orbit = 4 };

    Kind kind = Kind::None;
    int32_t waypoint = kNoStop;
    float fraction = 0; ///< tour progress
    std::string viewId;
    ViewPose orbit;
};

/// One of the finer triggers of a hotspot's sound.
struct TriggerGroup {
    enum class Trigger : int32_t { Tour = 0, Proximity = 1, Click = 2, Hover = 3 };
    enum class ClickAudio : int32_t {
        None = 0,
        Toggle = 1,
        Play = 2,
        Pause = 3,
        Restart = 4,
        Stop = 5
    };

    Trigger trigger = Trigger::Click;
    ClickAudio clickAudio = ClickAudio::None;
    bool audio = false; ///< the group drives the hotspot's sound
    bool exploreClickOnly = false;
    float start = 0; ///< a tour group is active at the stops in [start, stop)
    float stop = std::numeric_limits<float>::infinity();
    float radius = 5; ///< of a proximity group; any finite number
    bool stopAudio = true;
    float fadeIn = 0; ///< seconds
    float fadeOut = 0;
};

/// What the trigger groups were that the bound on them left out of a hotspot. They never fire, but
/// the hotspot keeps the triggers they gave it: its own trigger, which they replaced, doesn't stand
/// in for them.
struct LeftOutGroups {
    bool any = false;
    bool click = false;           ///< some had the trigger click
    bool audio = false;           ///< some had `audio` set
    bool audioNotByClick = false; ///< some had `audio` set and a trigger other than click
};

/// Red, green, blue and alpha from 0 to 1.
using Tint = std::array<float, 4>;

/// A marker in the scene with its content, sound and action.
struct Hotspot {
    enum class Type : int32_t { Sphere = 0, Image = 1, Other = 2 };
    enum class AudioTrigger : int32_t { Click = 0, Proximity = 1, Autoplay = 2, Hover = 3 };

    std::string id;
    std::string title;
    std::string information; ///< plain text
    Type type = Type::Sphere;
    std::string typeText;
    Vec3 position;
    Vec3 scale{1, 1, 1};
    uint32_t color = 0xFFFFFFFF;
    std::string imageUrl;
    float opacity = 1;
    bool billboard = true;
    bool startHidden = false;
    float visibilityRange = 0; ///< 0 for no limit
    std::vector<std::string> photos;
    std::string externalLinkUrl;
    TeleportTarget teleport;
    bool hover = false;

    std::string audioUrl; ///< empty for no sound
    float audioVolume = 1;
    bool audioLoop = false;
    AudioTrigger audioTrigger = AudioTrigger::Click;
    bool audioStopRestart = false;
    bool audioStopOnExit = true;
    bool audioExploreClickOnly = false;
    bool hasAudioPlayer = false;
    float proximityDistance = 5;
    bool audioSpatial = false;
    DistanceModel audioDistanceModel = DistanceModel::Linear;
    float audioRefDistance = 1;
    float audioMaxDistance = 10;
    float audioRolloffFactor = 1;
    std::vector<TriggerGroup> triggerGroups; ///< the first in the document, within the bound
    LeftOutGroups leftOutGroups;

    /// Half the largest extent.
    float radius() const;

    /// Whether the hotspot is drawn, and can be picked, for an eye at that place.
    bool visibleFrom(Vec3 eye) const;

    /// The marker's colour. Its alpha is the opacity times `fade`, not the colour's own.
    Tint tint(float fade) const;

    /// Whether it offers pictures, a link or a video, none of which the headset shows.
    bool hasMedia() const;
};

/// A way into another gallery scene.
struct Portal {
    std::string id;
    std::string targetSceneId; ///< never empty, but as the document gives it: not checked
    std::string targetSceneName;
    std::string type = "sphere";
    Vec3 position;
    Vec3 scale{1, 1, 1};
    uint32_t color = 0xFF7DD3FC;
    std::string imageUrl;
    bool proximity = false; ///< entered by coming within proximityDistance
    bool collision = false; ///< entered by walking into its box
    float proximityDistance = 2;
    bool confirmNavigation = true;
    bool menuOnly = false;
    bool showInMenu = true;
    bool isCurrentScene = false;
    float menuOrder = std::numeric_limits<float>::quiet_NaN(); ///< NaN when not given

    /// Half the largest extent.
    float radius() const;

    bool hasMarker() const;

    /// The marker's colour, dimmed when the portal leads to the scene it stands in.
    Tint tint() const;
};

/// A sound at a place in the scene.
struct AudioEmitter {
    std::string id;
    std::string url; ///< never empty
    Vec3 position;
    float volume = 0.5f;
    bool loop = true;
    bool proximityTriggered = false; ///< starts within `radius` instead of at once
    bool stopOnExit = true;
    float radius = 10;
    bool spatialSound = true;
    DistanceModel distanceModel = DistanceModel::Linear;
    float refDistance = 1;
    float maxDistance = 10;
    float rolloffFactor = 1;
};

/// A new description is that of a scene without a document. Lists are in the document's order.
struct SceneDescription {
    std::vector<Waypoint> waypoints;
    std::vector<SceneView> views;
    std::vector<Hotspot> hotspots;
    std::vector<Portal> portals;
    LoopMode loopMode = LoopMode::Loop;
    bool linearPath = false;
    float autoplaySpeed = -1; ///< when negative, the tour runs by its stops' durations
    float fov = 60;           ///< degrees
    CrossSceneAudio crossSceneAudio;
    std::vector<AudioEmitter> emitters;
    bool startInTour = true;
    bool tourAllowed = true;
    bool exclusiveHotspotAudio = false;
    bool disableHotspotProximityInExplore = false;
    LeftOut leftOut;

    // The tour. Its progress runs from 0 to 1, and every segment takes an equal share of that.

    /// Whether the path closes, and progress and stepping go round.
    bool wraps() const { return loopMode == LoopMode::Loop; }

    /// A path takes two stops.
    bool hasTour() const { return waypoints.size() >= 2; }

    /// The point of the path at progress `t`; none without a path.
    std::optional<Vec3> tourPosition(float t) const;

    /// The unit view direction at progress `t`, blended from the stops' own.
    std::optional<Vec3> tourDirection(float t) const;

    /// Progress per second of playback. Always finite.
    float tourRate() const;

    float waypointProgress(int index) const;

    /// The stop nearest to progress `t`; 0 without a path.
    int waypointAt(float t) const;

    /// The stop after `current` (for a positive `direction`) or before it, passing over those that
    /// ask for that. A tour that doesn't wrap stays at its ends. kNoStop when there is none.
    int stepWaypoint(int current, int direction) const;

    // Hotspots and portals. A ray's direction is of unit length.

    /// The nearest hotspot along a ray among those visible from `eye`, or kNoHotspot.
    int pickHotspot(Vec3 eye, Vec3 origin, Vec3 direction) const;

    /// The nearest portal along a ray among those entered by pointing, or kNoPortal.
    int pickPortal(Vec3 origin, Vec3 direction) const;

    /// Where a hotspot's teleport action leads, if anywhere.
    std::optional<ViewPose> resolveTarget(const TeleportTarget& target) const;
};

} // namespace mrd
