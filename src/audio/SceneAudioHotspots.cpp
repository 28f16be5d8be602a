// The sound director's rules for hotspots. A hotspot's sound follows its trigger groups when some
// of them drive it, and otherwise the hotspot's own trigger. Groups that the document's bound left
// out count for which of the two it follows, but never fire.
#include <algorithm>
#include <cassert>
#include <utility>

#include "audio/SceneAudio.h"

namespace mrd::audio {
namespace {

using AudioTrigger = Hotspot::AudioTrigger;
using ClickAudio = TriggerGroup::ClickAudio;
using Trigger = TriggerGroup::Trigger;

bool isClickGroup(const TriggerGroup& group) {
    return group.trigger == Trigger::Click;
}

/// Whether a group plays the sound by where the user is.
bool playsByPlace(const TriggerGroup& group) {
    return group.audio && (group.trigger == Trigger::Tour || group.trigger == Trigger::Proximity);
}

bool groupsReplaceOwnTrigger(const Hotspot& hotspot) {
    return hotspot.leftOutGroups.audioNotByClick ||
           std::ranges::any_of(hotspot.triggerGroups, [](const TriggerGroup& group) {
               return group.audio && !isClickGroup(group);
           });
}

bool groupsReplaceOwnClick(const Hotspot& hotspot) {
    const LeftOutGroups& lost = hotspot.leftOutGroups;
    return lost.audio || lost.click ||
           std::ranges::any_of(hotspot.triggerGroups, [](const TriggerGroup& group) {
               return group.audio || isClickGroup(group);
           });
}

} // namespace

// With exclusive sound, the others stop only once this start has its voice: one that waits for a
// voice must not silence what plays now. One that waits for its clip stops them at once, since the
// clip is on its way.
void SceneAudio::playHotspot(HotspotSound& entry, float fadeIn) {
    SceneSound& sound = entry.sound;
    entry.pendingStart = !sound.clip;
    entry.pendingFade = fadeIn;
    if (entry.pendingStart || (isPlaying(sound) && !entry.fade.running)) {
        stopOtherHotspots(entry);
        return;
    }

    const bool fades = fadeIn > 0;
    entry.fade = {.running = fades, .gain = fades ? 0.0f : 1.0f, .duration = fadeIn};
    // A voice that is fading or paused goes on from its place.
    if (mixer_->isPlaying(sound.voice)) {
        mixer_->setVolume(sound.voice, sound.volume * entry.fade.gain, kDeclickSeconds);
        resumeSound(sound);
    } else if (!startHotspotSound(entry, entry.fade.gain)) {
        waitForVoice(entry, fadeIn);
        return;
    }
    stopOtherHotspots(entry);
}

void SceneAudio::restartHotspot(HotspotSound& entry) {
    assert(entry.sound.clip);
    entry.fade = {};
    if (startHotspotSound(entry)) {
        stopOtherHotspots(entry);
    } else {
        waitForVoice(entry, 0);
    }
}

// A paused hotspot holds a voice that isn't heard, and a start asked for after it wins. So when
// no voice is free, it gives its voice up now rather than once this start has one.
bool SceneAudio::startHotspotSound(HotspotSound& entry, float gain) {
    if (exclusiveHotspotAudio_ && !mixer_->hasFreeVoice()) {
        for (HotspotSound** held : {&startedHotspot_, &waitingHotspot_}) {
            if (*held && *held != &entry && (*held)->sound.paused) {
                stopHotspot(*std::exchange(*held, nullptr));
            }
        }
    }
    return startSound(entry.sound, gain);
}

void SceneAudio::stopHotspot(HotspotSound& entry) {
    entry.pendingStart = false;
    entry.fade = {};
    stopSound(entry.sound);
}

void SceneAudio::pauseHotspot(HotspotSound& entry) {
    entry.pendingStart = false;
    pauseSound(entry.sound);
}

// Only the hotspots held in the two pointers can still be active, so this costs the same for any
// number of hotspots: a scene whose every hotspot starts in one frame must not take a time of the
// square.
void SceneAudio::stopOtherHotspots(HotspotSound& keep) {
    if (!exclusiveHotspotAudio_) return;
    for (HotspotSound* other :
         {std::exchange(startedHotspot_, &keep), std::exchange(waitingHotspot_, nullptr)}) {
        if (!other || other == &keep) continue;
        if (other->pendingStart || other->sound.voice != kNoVoice) stopHotspot(*other);
    }
}

// A start that the mixer refused is made again, by updateHotspotTriggers, once a voice is free.
// With exclusive sound the start asked for last wins: an earlier one that still waits gives up,
// while one that plays goes on until this one has its voice.
void SceneAudio::waitForVoice(HotspotSound& entry, float fadeIn) {
    entry.fade = {};
    if (exclusiveHotspotAudio_) {
        for (HotspotSound** held : {&startedHotspot_, &waitingHotspot_}) {
            if (*held && (*held)->sound.voice == kNoVoice) {
                std::exchange(*held, nullptr)->pendingStart = false;
            }
        }
        waitingHotspot_ = &entry;
    }
    entry.pendingStart = true;
    entry.pendingFade = fadeIn;
}

void SceneAudio::silencePlainHotspots() {
    for (HotspotSound& entry : hotspotSounds_) {
        const Hotspot& hotspot = entry.hotspot;
        if (hotspot.triggerGroups.empty() && !hotspot.leftOutGroups.any &&
            !hotspot.hasAudioPlayer && hotspot.audioTrigger != AudioTrigger::Autoplay) {
            stopHotspot(entry);
            entry.inside = false;
        }
    }
}

void SceneAudio::updateHotspotTriggers(int32_t tourStop) {
    for (HotspotSound& entry : hotspotSounds_) {
        if (entry.sound.url.empty()) continue;
        if (groupsReplaceOwnTrigger(entry.hotspot)) {
            updateGroups(entry, tourStop);
        } else {
            updateOwnTrigger(entry);
        }
        if (entry.pendingStart && entry.sound.clip &&
            (mixer_->hasFreeVoice() || heldByPausedHotspot(entry))) {
            playHotspot(entry, entry.pendingFade);
        }
    }
}

// A start that waits for a voice while the exclusive sound before it is paused would otherwise wait
// for as long as the pause lasts, with nothing heard: startHotspotSound takes that voice.
bool SceneAudio::heldByPausedHotspot(const HotspotSound& entry) const {
    const HotspotSound* held = startedHotspot_;
    return exclusiveHotspotAudio_ && held && held != &entry && held->sound.paused &&
           held->sound.voice != kNoVoice;
}

/// Whether coming near the hotspot does nothing, and selecting it stands in for that.
bool SceneAudio::clicksOnly(const Hotspot& hotspot) const {
    return !startInTour_ && (disableHotspotProximityInExplore_ || hotspot.audioExploreClickOnly);
}

bool SceneAudio::isGroupActive(const HotspotSound& entry, const TriggerGroup& group,
                               int32_t tourStop) const {
    if (entry.hotspot.startHidden) return false;
    if (startInTour_ && group.trigger == Trigger::Tour) {
        const auto stop = static_cast<float>(tourStop);
        return group.start <= stop && stop < group.stop;
    }
    if (clicksOnly(entry.hotspot) || (!startInTour_ && group.exploreClickOnly)) return false;
    return distanceTo(entry.sound) <= group.radius;
}

void SceneAudio::updateGroups(HotspotSound& entry, int32_t tourStop) {
    for (size_t k = 0; k < entry.groupActive.size(); ++k) {
        const TriggerGroup& group = entry.hotspot.triggerGroups[k];
        if (!playsByPlace(group)) continue;
        const bool active = isGroupActive(entry, group, tourStop);
        if (active == entry.groupActive[k]) continue;
        entry.groupActive[k] = active;
        if (active) {
            ++entry.activeGroups;
            playHotspot(entry, group.fadeIn);
        } else if (--entry.activeGroups == 0) {
            if (group.stopAudio) {
                releaseHotspot(entry, group.fadeOut);
            } else {
                // What plays goes on, but a start that waits, for a voice or for its clip, was for
                // while a group held: the user may be far away by the time it could begin.
                entry.pendingStart = false;
            }
        }
    }
}

void SceneAudio::releaseHotspot(HotspotSound& entry, float fadeOut) {
    if (fadeOut > 0 && isPlaying(entry.sound)) {
        const float gain = entry.fade.gain;
        entry.fade = {.running = true, .gain = gain, .from = gain, .to = 0, .duration = fadeOut};
    } else {
        stopHotspot(entry);
    }
}

void SceneAudio::updateOwnTrigger(HotspotSound& entry) {
    const Hotspot& hotspot = entry.hotspot;
    SceneSound& sound = entry.sound;
    if (hotspot.audioTrigger == AudioTrigger::Autoplay) {
        if (sound.clip && !std::exchange(entry.autoplayed, true)) restartHotspot(entry);
    } else if (hotspot.audioTrigger == AudioTrigger::Proximity) {
        const bool inside = distanceTo(sound) <= hotspot.proximityDistance && !clicksOnly(hotspot);
        if (std::exchange(entry.inside, inside) == inside) return;
        if (inside && sound.clip && !isPlaying(sound)) restartHotspot(entry);
        if (inside) return;
        entry.pendingStart = false; // a start that waits for a voice is for while the user is near
        if (hotspot.audioStopOnExit && isPlaying(sound)) stopSound(sound);
    }
}

void SceneAudio::advanceHotspotFades(float dt) {
    for (HotspotSound& entry : hotspotSounds_) {
        HotspotSound::Fade& fade = entry.fade;
        if (!fade.running) continue;
        fade.elapsed += std::max(dt, 0.0f);
        const float t = std::min(fade.elapsed / fade.duration, 1.0f);
        fade.gain = fade.from + (fade.to - fade.from) * t;
        mixer_->setVolume(entry.sound.voice, fade.gain * entry.sound.volume, kDeclickSeconds);
        fade.running = t < 1;
        if (!fade.running && fade.to <= 0) stopHotspot(entry);
    }
}

void SceneAudio::onHotspotClip(HotspotSound& entry) {
    if (entry.pendingStart) {
        playHotspot(entry, entry.pendingFade);
    } else if (entry.inside && !isPlaying(entry.sound)) {
        restartHotspot(entry);
    }
}

void SceneAudio::onHotspotClicked(int32_t hotspot) {
    if (hotspot < 0 || hotspot >= std::ssize(hotspotSounds_)) return;
    HotspotSound& entry = hotspotSounds_[hotspot];
    if (entry.sound.url.empty()) return;
    if (groupsReplaceOwnClick(entry.hotspot)) {
        applyClickAction(entry, clickAction(entry.hotspot));
    } else {
        applyOwnClick(entry);
    }
}

ClickAudio SceneAudio::clickAction(const Hotspot& hotspot) const {
    const std::vector<TriggerGroup>& groups = hotspot.triggerGroups;
    if (const auto group = std::ranges::find_if(groups, isClickGroup); group != groups.end()) {
        return group->clickAudio;
    }
    // The groups kept are the first of the hotspot's, so its first click group was left out.
    if (hotspot.leftOutGroups.click) return ClickAudio::None;
    const auto waitsForClick = [&](const TriggerGroup& group) {
        return playsByPlace(group) && (group.exploreClickOnly || clicksOnly(hotspot));
    };
    return !startInTour_ && std::ranges::any_of(groups, waitsForClick) ? ClickAudio::Toggle
                                                                       : ClickAudio::None;
}

void SceneAudio::applyClickAction(HotspotSound& entry, ClickAudio action) {
    if (action == ClickAudio::Toggle) {
        const bool on = isPlaying(entry.sound) || entry.pendingStart;
        action = on ? ClickAudio::Pause : ClickAudio::Play;
    }
    if (action == ClickAudio::Pause) pauseHotspot(entry);
    if (action == ClickAudio::Stop || action == ClickAudio::Restart) stopHotspot(entry);
    if (action == ClickAudio::Play || action == ClickAudio::Restart) playHotspot(entry);
}

void SceneAudio::applyOwnClick(HotspotSound& entry) {
    const Hotspot& hotspot = entry.hotspot;
    SceneSound& sound = entry.sound;
    if (!sound.clip || hotspot.audioTrigger == AudioTrigger::Autoplay) return;
    if (hotspot.audioTrigger == AudioTrigger::Proximity && !clicksOnly(hotspot)) return;

    if (isPlaying(sound)) {
        if (hotspot.audioStopRestart) {
            stopSound(sound);
        } else {
            pauseSound(sound);
        }
    } else if (sound.paused && mixer_->isPlaying(sound.voice) && !hotspot.audioStopRestart) {
        stopOtherHotspots(entry);
        resumeSound(sound);
    } else {
        restartHotspot(entry);
    }
}

} // namespace mrd::audio
