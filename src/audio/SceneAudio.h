#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/SceneSound.h"

namespace mrd::audio {

/// Whether a scene has emitters, hotspot sounds or tour-stop sounds. Its track doesn't count.
bool hasSounds(const SceneDescription& scene);

/// The sound director: decides which of a scene's sounds play, how loud and from where. A scene
/// that starts in a tour ties its sounds to the current stop (tour mode); any other goes by
/// distance (explore mode). A sound without a clip stays silent. Frame thread only.
class SceneAudio {
public:
    explicit SceneAudio(Mixer* mixer) : mixer_(mixer) {}

    /// Replaces the sounds with the scene's. Returns their URLs, each once, those that can be heard
    /// soonest first.
    std::vector<std::string> setScene(const SceneDescription& scene);

    /// Fades every sound out and forgets it.
    void clear();

    bool hasSounds() const;

    /// Gives a loaded clip to the sounds that wait for it. False only when it would take the
    /// scene's clips beyond kClipBudgetBytes.
    bool attachClip(const std::string& url, const SharedClip& clip);

    /// Once a frame while the scene is shown. `tourStop` may be kNoStop.
    void update(const Listener& listener, int32_t tourStop, float dt);

    /// The user selected the scene's hotspot of that index.
    void onHotspotClicked(int32_t hotspot);

private:
    template <class Visit>
    void forEachSound(Visit visit);
    std::vector<std::string> urlsInLoadOrder() const;
    void indexClipUsers();

    bool isPlaying(const SceneSound& sound) const;
    float distanceTo(const SceneSound& sound) const;
    Gains gainsOf(const SceneSound& sound) const;
    /// False when the sound has no clip, or the mixer refused it a voice.
    bool startSound(SceneSound& sound, float gain = 1);
    void stopSound(SceneSound& sound);
    void pauseSound(SceneSound& sound);
    void resumeSound(SceneSound& sound);

    void updateTourSounds(int32_t tourStop);
    void followTourStop(int32_t tourStop);
    void exploreTourSounds();
    bool switchTourSound(TourSound& next); ///< true when `next` plays
    void updateEmitters();
    void updatePans();

    // In SceneAudioHotspots.cpp.
    void playHotspot(HotspotSound& entry, float fadeIn = 0);
    void restartHotspot(HotspotSound& entry);
    void stopHotspot(HotspotSound& entry);
    void pauseHotspot(HotspotSound& entry);
    void stopOtherHotspots(HotspotSound& keep);
    void waitForVoice(HotspotSound& entry, float fadeIn);
    bool startHotspotSound(HotspotSound& entry, float gain = 1); ///< false when refused a voice
    void silencePlainHotspots();
    void updateHotspotTriggers(int32_t tourStop);
    bool heldByPausedHotspot(const HotspotSound& entry) const;
    bool clicksOnly(const Hotspot& hotspot) const;
    bool isGroupActive(const HotspotSound& entry, const TriggerGroup& group,
                       int32_t tourStop) const;
    void updateGroups(HotspotSound& entry, int32_t tourStop);
    void releaseHotspot(HotspotSound& entry, float fadeOut);
    void updateOwnTrigger(HotspotSound& entry);
    void advanceHotspotFades(float dt);
    void onHotspotClip(HotspotSound& entry);
    TriggerGroup::ClickAudio clickAction(const Hotspot& hotspot) const;
    void applyClickAction(HotspotSound& entry, TriggerGroup::ClickAudio action);
    void applyOwnClick(HotspotSound& entry);

    Mixer* mixer_;
    std::vector<EmitterSound> emitterSounds_;
    std::vector<TourSound> tourSounds_;
    std::vector<HotspotSound> hotspotSounds_; ///< one for every hotspot, with a sound or not
    /// The sounds that play a URL's clip, and the hotspots among them. The lists above keep their
    /// size until clear(), so the pointers hold.
    struct ClipUsers {
        std::vector<SceneSound*> sounds;
        std::vector<HotspotSound*> hotspots;
    };
    std::unordered_map<std::string, ClipUsers> clipUsers_;
    size_t hotspotsWithAudio_ = 0;
    /// With exclusive hotspot sound, the only hotspots that may have a voice or a start that waits:
    /// the one started last (every start that gets its voice, or waits for its clip, passes
    /// through stopOtherHotspots), and one asked for since that waits for a voice. In
    /// hotspotSounds_, or null.
    HotspotSound* startedHotspot_ = nullptr;
    HotspotSound* waitingHotspot_ = nullptr;
    size_t pcmBytes_ = 0;

    bool startInTour_ = true;
    bool tourAllowed_ = true;
    bool exclusiveHotspotAudio_ = false;
    bool disableHotspotProximityInExplore_ = false;

    Listener listener_;
    bool listenerSet_ = false;
    int32_t lastTourStop_ = kNoStop;
    int32_t handledTourStop_ = kNoStop;     ///< the stop whose sound tour mode has dealt with
    TourSound* currentTourSound_ = nullptr; ///< in tourSounds_
};

} // namespace mrd::audio
