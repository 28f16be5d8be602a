/*
 * Turns a scene into three lists of sounds and decides each frame which of them hold a voice in
 * the mixer. setScene builds the lists and returns the URLs to load; attachClip then brings the
 * clips one by one, and until its clip comes a sound can't start. update stores the listener, then
 * lets tour sounds, hotspots and emitters ask for voices in that order, and refreshes the pans
 * last. The clip index and the current-sound pointers point into the lists, so the lists may grow
 * only inside setScene, before the index is built.
 */
#include "audio/SceneAudio.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace mrd::audio {
namespace {

constexpr float kClearSeconds = 0.3f;

/// Tour-stop sounds and emitters name their fields alike.
template <class Source>
SceneSound soundOf(const Source& source, Vec3 position, bool centreNear) {
    return {.url = source.url,
            .position = position,
            .spatial = {source.spatialSound, source.distanceModel, source.refDistance,
                        source.maxDistance, source.rolloffFactor},
            .volume = source.volume,
            .loop = source.loop,
            .centreNear = centreNear};
}

SceneSound soundOf(const Hotspot& hotspot) {
    return {.url = hotspot.audioUrl,
            .position = hotspot.position,
            .spatial = {hotspot.audioSpatial, hotspot.audioDistanceModel, hotspot.audioRefDistance,
                        hotspot.audioMaxDistance, hotspot.audioRolloffFactor},
            .volume = hotspot.audioVolume,
            .loop = hotspot.audioLoop,
            .centreNear = true};
}

} // namespace

// Uses the same test as the member hasSounds() on the built lists: an emitter counts even without
// a URL, a hotspot only with one.
bool hasSounds(const SceneDescription& scene) {
    return !scene.emitters.empty() ||
           std::ranges::any_of(scene.hotspots, [](auto& spot) { return !spot.audioUrl.empty(); }) ||
           std::ranges::any_of(scene.waypoints, [](auto& stop) { return !stop.audio.empty(); });
}

// Hotspots without a URL are visited too, so a visitor must cope with sounds that have neither
// clip nor voice.
template <class Visit>
void SceneAudio::forEachSound(Visit visit) {
    const auto visitAll = [&](auto& entries) {
        for (auto& entry : entries) {
            visit(entry.sound);
        }
    };
    visitAll(emitterSounds_);
    visitAll(tourSounds_);
    visitAll(hotspotSounds_);
}

std::vector<std::string> SceneAudio::setScene(const SceneDescription& scene) {
    // Must come first: it drops the pointers into the old lists before those change.
    clear();
    startInTour_ = scene.startInTour;
    tourAllowed_ = scene.tourAllowed;
    exclusiveHotspotAudio_ = scene.exclusiveHotspotAudio;
    disableHotspotProximityInExplore_ = scene.disableHotspotProximityInExplore;

    for (int32_t index = 0; const Waypoint& stop : scene.waypoints) {
        for (const WaypointAudio& audio : stop.audio) {
            tourSounds_.push_back({.source = audio,
                                   .sound = soundOf(audio, stop.pose.position, /*centreNear=*/true),
                                   .waypoint = index});
        }
        // Stops without audio are counted too, so that the index matches the `tourStop` given to
        // update(): if only the first and third stops have sounds, their entries get 0 and 2.
        ++index;
    }
    for (const AudioEmitter& emitter : scene.emitters) {
        emitterSounds_.push_back(
            {.source = emitter, .sound = soundOf(emitter, emitter.position, /*centreNear=*/false)});
    }
    hotspotSounds_.reserve(scene.hotspots.size());
    for (const Hotspot& hotspot : scene.hotspots) {
        // Silent hotspots get an entry as well, because onHotspotClicked uses the scene's index
        // directly on this list.
        hotspotSounds_.push_back({.hotspot = hotspot,
                                  .sound = soundOf(hotspot),
                                  .groupActive = std::vector<bool>(hotspot.triggerGroups.size())});
        if (!hotspot.audioUrl.empty()) ++hotspotsWithAudio_;
    }
    // Only now are the lists complete; a later push_back could move the entries and leave the
    // index pointing at freed memory.
    indexClipUsers();
    return urlsInLoadOrder();
}

std::vector<std::string> SceneAudio::urlsInLoadOrder() const {
    std::vector<std::string> urls;
    // The views refer to the entries' own strings, which stay put here, and not to those in
    // `urls`, which move as it grows.
    std::unordered_set<std::string_view> listed;
    const auto add = [&](const auto& entries, auto wanted) {
        for (const auto& entry : entries) {
            const std::string& url = entry.sound.url;
            // `wanted` is tested before the insert: a URL marked as listed by an entry that this
            // pass skips would be missing from the later passes too.
            if (wanted(entry) && !url.empty() && listed.insert(url).second) urls.push_back(url);
        }
    };
    const auto all = [](const auto&) { return true; };
    add(tourSounds_, [](const TourSound& entry) { return entry.waypoint == 0; });
    add(emitterSounds_, [](const EmitterSound& entry) { return !entry.source.proximityTriggered; });
    add(hotspotSounds_, all);
    add(emitterSounds_, all);
    add(tourSounds_, all);
    return urls;
}

void SceneAudio::clear() {
    // The voice ids are kept in the entries, so the voices must be stopped before the lists are
    // emptied.
    forEachSound([this](const SceneSound& sound) { mixer_->stop(sound.voice, kClearSeconds); });
    currentTourSound_ = nullptr;
    emitterSounds_.clear();
    tourSounds_.clear();
    hotspotSounds_.clear();
    clipUsers_.clear();
    hotspotsWithAudio_ = 0;
    startedHotspot_ = waitingHotspot_ = nullptr;
    pcmBytes_ = 0;
    listenerSet_ = false;
    lastTourStop_ = handledTourStop_ = kNoStop;
}

bool SceneAudio::hasSounds() const {
    return !emitterSounds_.empty() || !tourSounds_.empty() || hotspotsWithAudio_ > 0;
}

// Sounds that share a URL get its clip together, so any one of them tells whether it is wanted.
bool SceneAudio::attachClip(const std::string& url, const SharedClip& clip) {
    if (!clip || url.empty()) return true;
    const auto users = clipUsers_.find(url);
    // A URL that the scene doesn't use, or whose clip is already there, is no failure and isn't
    // counted against the budget again.
    if (users == clipUsers_.end() || users->second.sounds.front()->clip) return true;
    if (pcmBytes_ + clip->bytes() > kClipBudgetBytes) return false;
    pcmBytes_ += clip->bytes();
    for (SceneSound* sound : users->second.sounds) {
        sound->clip = clip;
    }
    // A proximity hotspot acts only on the frame the user enters, so one entered before its clip
    // came has to be told now. Emitters and tour sounds look for their clips each frame instead.
    for (HotspotSound* entry : users->second.hotspots) {
        onHotspotClip(*entry);
    }
    return true;
}

// A clip then reaches its sounds at a cost that doesn't grow with the scene's other sounds.
void SceneAudio::indexClipUsers() {
    clipUsers_.reserve(emitterSounds_.size() + tourSounds_.size() + hotspotsWithAudio_);
    const auto usersOf = [this](const SceneSound& sound) {
        // Looking up a new URL creates its entry, and both callers then add a sound to it, so
        // attachClip can rely on front().
        return sound.url.empty() ? nullptr : &clipUsers_[sound.url];
    };
    const auto addAll = [&](auto& entries) {
        for (auto& entry : entries) {
            if (ClipUsers* users = usersOf(entry.sound)) users->sounds.push_back(&entry.sound);
        }
    };
    addAll(emitterSounds_);
    addAll(tourSounds_);
    for (HotspotSound& entry : hotspotSounds_) {
        if (ClipUsers* users = usersOf(entry.sound)) {
            users->sounds.push_back(&entry.sound);
            users->hotspots.push_back(&entry);
        }
    }
}

void SceneAudio::update(const Listener& listener, int32_t tourStop, float dt) {
    listener_ = listener;
    if (!hasSounds()) return;
    // The first update after setScene is no change of stop. Silencing comes before the triggers
    // and resets `inside`, so a proximity hotspot that the user is still near counts as entered
    // again in this same frame.
    if (listenerSet_ && tourStop != lastTourStop_ && (startInTour_ || tourAllowed_)) {
        silencePlainHotspots();
    }
    listenerSet_ = true;
    lastTourStop_ = tourStop;

    updateTourSounds(tourStop);
    updateHotspotTriggers(tourStop);
    advanceHotspotFades(dt);
    updateEmitters();
    updatePans();
}

bool SceneAudio::isPlaying(const SceneSound& sound) const {
    return sound.voice != kNoVoice && !sound.paused && mixer_->isPlaying(sound.voice);
}

float SceneAudio::distanceTo(const SceneSound& sound) const {
    return distance(sound.position, listener_.position);
}

// Needs the clip. A sound with a voice has one, since startSound checks it first.
Gains SceneAudio::gainsOf(const SceneSound& sound) const {
    return spatialGains(sound.spatial, sound.position, listener_, sound.clip->monoSource,
                        sound.centreNear);
}

// The old voice is given up before a new one is requested, so a refused restart leaves the sound
// silent with kNoVoice. `gain` scales the sound's own volume: 0.5 with a volume of 0.8 starts it
// at 0.4.
bool SceneAudio::startSound(SceneSound& sound, float gain) {
    if (!sound.clip) return false;
    // Sounds that wait for a voice try again each frame, so while none is free they must cost
    // little more than sounds out of hearing: no call into the mixer, no gains, no lock.
    if (sound.voice != kNoVoice) stopSound(sound);
    if (!mixer_->hasFreeVoice()) return false;
    sound.voice =
        mixer_->play(sound.clip, gain * sound.volume, sound.loop, kDeclickSeconds, gainsOf(sound));
    return sound.voice != kNoVoice;
}

void SceneAudio::stopSound(SceneSound& sound) {
    mixer_->stop(std::exchange(sound.voice, kNoVoice), kDeclickSeconds);
    // The flag has to go with the voice: startSound doesn't clear it itself, and isPlaying would
    // deny the next voice.
    sound.paused = false;
}

void SceneAudio::pauseSound(SceneSound& sound) {
    if (!isPlaying(sound)) return;
    sound.paused = true;
    mixer_->setVoiceMuted(sound.voice, true);
}

// Callers first check that the mixer still plays the voice, which may have been fading rather than
// paused.
void SceneAudio::resumeSound(SceneSound& sound) {
    sound.paused = false;
    mixer_->setVoiceMuted(sound.voice, false);
}

void SceneAudio::updateTourSounds(int32_t tourStop) {
    if (startInTour_) {
        followTourStop(tourStop);
    } else {
        exploreTourSounds();
    }
}

void SceneAudio::followTourStop(int32_t tourStop) {
    // Each arrival is handled once, so a sound that ends isn't repeated while the tour stays
    // there. Going from stop 2 to no stop and back to 2 changes nothing, as 2 is still the handled
    // one.
    if (tourStop < 0 || tourStop == handledTourStop_) return;

    // A stop with several sounds plays only its first.
    const auto found = std::ranges::find(tourSounds_, tourStop, &TourSound::waypoint);
    TourSound* const next = found == tourSounds_.end() ? nullptr : &*found;
    // With stopOnExit the old sound ends at once, even if the next has no clip yet. Without it, it
    // plays on through stops that have no sound, until switchTourSound replaces it.
    if (currentTourSound_ && currentTourSound_ != next && currentTourSound_->source.stopOnExit) {
        stopSound(std::exchange(currentTourSound_, nullptr)->sound);
    }

    // A stop whose sound waits for its clip, or for a free voice, is dealt with again next frame.
    const bool waitsForClip = next && !next->sound.clip;
    const bool handled = !next || (!waitsForClip && switchTourSound(*next));
    handledTourStop_ = handled ? tourStop : kNoStop;
}

void SceneAudio::exploreTourSounds() {
    // The pointer stays set after its sound ends, which keeps a finished autoplay sound from
    // starting over each frame.
    if (!currentTourSound_) {
        const auto first = std::ranges::find_if(tourSounds_, [](const TourSound& entry) {
            return entry.source.autoplay && !entry.source.tourOnly;
        });
        if (first != tourSounds_.end() && first->sound.clip) switchTourSound(*first);
    }

    TourSound* nearestEntered = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    for (TourSound& entry : tourSounds_) {
        // Skipping a sound without a clip leaves `inside` false, so a listener already within its
        // radius counts as entering once the clip comes.
        if (entry.source.tourOnly || entry.source.autoplay || !entry.sound.clip) continue;
        const float d = distanceTo(entry.sound);
        const bool within = d <= entry.source.radius;
        // Of several sounds entered in one frame only the nearest plays. With distances 2 and 5,
        // the one at 5 is still marked inside, so it must be left and entered again before it can
        // start.
        if (within && !entry.inside && d < nearest && !isPlaying(entry.sound)) {
            nearestEntered = &entry;
            nearest = d;
        }
        if (!within && entry.source.stopOnExit && isPlaying(entry.sound)) stopSound(entry.sound);
        entry.inside = within;
    }
    // Refused a voice, it counts as entered again next frame.
    if (nearestEntered && !switchTourSound(*nearestEntered)) nearestEntered->inside = false;
}

bool SceneAudio::switchTourSound(TourSound& next) {
    if (isPlaying(next.sound)) return true;
    // The old sound stops before `next` asks for its voice. On a refusal no tour sound is current,
    // and both callers arrange to try again next frame.
    if (currentTourSound_) stopSound(currentTourSound_->sound);
    currentTourSound_ = &next;
    if (startSound(next.sound)) return true;
    currentTourSound_ = nullptr;
    return false;
}

void SceneAudio::updateEmitters() {
    for (auto& [source, sound, started] : emitterSounds_) {
        if (!sound.clip) continue;
        if (!source.proximityTriggered) {
            // `started` is set only once a voice is granted, so a refused emitter tries again each
            // frame, while one that has played to its end stays silent.
            if (!started) started = startSound(sound);
        } else if (distanceTo(sound) <= source.radius) {
            // This tests being near, not entering, so an emitter without a loop begins again each
            // time it ends while the listener stays within the radius.
            if (!isPlaying(sound)) startSound(sound);
        } else if (source.stopOnExit && isPlaying(sound)) {
            stopSound(sound);
        }
    }
}

void SceneAudio::updatePans() {
    forEachSound([this](const SceneSound& sound) {
        // Paused voices are included, so that they resume with gains that fit where the listener
        // is now.
        if (sound.voice != kNoVoice && sound.spatial.spatialSound) {
            mixer_->setPan(sound.voice, gainsOf(sound));
        }
    });
}

} // namespace mrd::audio
