/*
 * Plays a gallery scene's own sounds and a background track that can outlast the scene. Nothing is
 * built until a scene first has something to play; from then on the mixer, the loader and both
 * players exist together. Loading a scene puts URLs into the loader's queue, and updateAudio, on
 * later frames, hands finished clips to the players and moves the listener with the head. Leaving
 * the scenes stops both kinds of sound.
 */
#include "app/XrApp.h"

#include <utility>

#include "base/Log.h"

namespace quest {
namespace {

constexpr int kFullVolume = AudioState::kFullVolume;
constexpr int kHalfVolume = kFullVolume / 2;

void warnNoOutput(const char* what) {
    mrd::logWarning("Audio: this build has no sound output; the scene's %s won't play", what);
}

} // namespace

void XrApp::setAudio(std::unique_ptr<mrd::audio::Output> output,
                     std::unique_ptr<mrd::audio::Decoder> decoder) {
    audio_.output = std::move(output);
    audio_.decoder = std::move(decoder);
}

// True without a device too: everything works without one, and the output keeps looking.
bool XrApp::startAudio() {
    using namespace mrd::audio;
    // The mixer doubles as the sign that audio is up: the parts below are made along with it, so
    // code that has seen a mixer uses them without further checks.
    if (audio_.mixer) return true;
    if (!audio_.output || !audio_.decoder || !feed_) return false;

    audio_.mixer = std::make_unique<Mixer>();
    // Volume and visibility may have changed while there was no mixer to tell, so the new one gets
    // both before the output starts pulling from it.
    setVolume(audio_.volumePercent);
    pauseAudioWhileHidden();
    audio_.backgroundTrack = std::make_unique<BackgroundTrack>(audio_.mixer.get());
    audio_.sceneAudio = std::make_unique<SceneAudio>(audio_.mixer.get());
    audio_.soundLoader =
        std::make_unique<Loader>(feed_->http(), audio_.decoder.get(), dataPath("lookfar/sound"));
    if (std::string error; !audio_.output->start(audio_.mixer.get(), &error)) {
        mrd::logWarning("Audio: %s", error.c_str());
    }
    return true;
}

// Ends the two threads: the loader's borrows the feed's HTTP client, the output's the mixer.
void XrApp::stopAudio() {
    audio_.soundLoader.reset();
    if (audio_.output) audio_.output->stop();
}

void XrApp::setVolume(int percent) {
    audio_.volumePercent = percent;
    if (!audio_.mixer) return;
    // Full volume gives a gain of 1. At 0 the gain is left as it was and the mixer is muted
    // instead.
    if (percent > 0) audio_.mixer->setMasterVolume(float(percent) / kFullVolume);
    audio_.mixer->setMuted(percent <= 0);
}

void XrApp::stepVolume() {
    const int volume = audio_.volumePercent;
    // Goes from full to half, to 0 and back to full. A level in between drops to the next lower
    // step.
    setVolume(volume > kHalfVolume ? kHalfVolume : volume > 0 ? 0 : kFullVolume);
    mrd::logInfo("Audio: at %d%%", audio_.volumePercent);
}

void XrApp::pauseAudioWhileHidden() {
    // Visible without focus still counts, so sound plays on when the session only loses its input.
    const bool visible = xr_.state == XR_SESSION_STATE_VISIBLE || xr_.focused();
    if (audio_.mixer) audio_.mixer->setPaused(!visible);
}

void XrApp::loadSceneSounds() {
    // Runs before the checks below, so the previous scene's sounds end even if the new scene has
    // none.
    if (audio_.sceneAudio) {
        clearSceneSounds();
        audio_.soundLoader->purgeCache();
    }
    if (config_.bench || !mrd::audio::hasSounds(scene_.description)) return;
    if (!startAudio()) return warnNoOutput("sounds");

    const std::vector<std::string> urls = audio_.sceneAudio->setScene(scene_.description);
    for (const std::string& url : urls) {
        audio_.soundLoader->request(url);
    }
    mrd::logInfo("Audio: loading %zu sounds of the scene's (%zu emitters)", urls.size(),
                 scene_.description.emitters.size());
}

// A track that is still queued stays so: it may go on in the next scene.
void XrApp::clearSceneSounds() {
    audio_.sceneAudio->clear();
    audio_.soundLoader->cancelAllBut(audio_.backgroundTrack->url());
}

// A scene without a track of its own keeps the one that is playing.
void XrApp::loadBackgroundTrack() {
    const mrd::CrossSceneAudio& track = scene_.description.crossSceneAudio;
    if (config_.bench || !track.enabled) return;
    if (!startAudio()) return warnNoOutput("background track");

    // True when the track has to be loaded; false when it is already the current one and needs no
    // request.
    if (audio_.backgroundTrack->set(track.url, track.volume, track.loop, track.fade)) {
        mrd::logInfo("Audio: loading the background track");
        audio_.soundLoader->request(track.url);
    } else {
        mrd::logInfo("Audio: the background track plays on");
    }
    audio_.soundLoader->purgeCache();
}

void XrApp::stopBackgroundTrack(const char* reason) {
    if (!audio_.hasTrack()) return;
    mrd::logInfo("Audio: background track stopped (%s)", reason);
    audio_.backgroundTrack->stop();
}

void XrApp::updateAudio(XrTime time, float dt) {
    // Until startAudio has succeeded once, none of the parts used below exist.
    if (!audio_.mixer) return;
    audio_.output->update();
    // Or the cache would keep what the budget has refused.
    if (!takeLoadedSounds()) audio_.soundLoader->purgeCache();
    audio_.backgroundTrack->update();

    const bool gallery = scene_.source == SceneSource::Gallery;
    // The opening screen counts as being in the scenes, so the background track survives the way
    // from one scene to the next.
    const bool inScenes = (gallery && scene_.shown) || ui_.screen == Screen::OpeningScene;
    if (audio_.hasSceneSounds()) {
        if (!gallery || !inScenes) {
            mrd::logInfo("Audio: the scene's sounds stopped (left it)");
            // An empty player makes hasSceneSounds false, so this runs once and not on every frame
            // outside a scene.
            clearSceneSounds();
        } else if (const std::optional<mrd::Pose> head = locateHead(time)) {
            audio_.sceneAudio->update(mrd::audio::listenerAt(*head, scene_.user.origin()),
                                      scene_.user.currentStop(), dt);
        }
    }
    // Reached on every frame outside the scenes; the hasTrack check in stopBackgroundTrack keeps
    // it from logging again.
    if (!inScenes) stopBackgroundTrack("left the scenes");
}

bool XrApp::takeLoadedSounds() {
    bool allTaken = true;
    // The loader doesn't say who asked for a clip, so each one is offered to both the track and
    // the scene, which tell by the URL. A failed load is skipped and doesn't count as refused.
    for (const auto& [url, clip, error] : audio_.soundLoader->takeDone()) {
        if (!clip) {
            mrd::logWarning("Audio: a sound didn't load: %s", mrd::printable(error).c_str());
            audio_.backgroundTrack->onLoadFailed(url);
            continue;
        }
        mrd::logInfo("Audio: loaded %.1f s", clip->seconds());
        audio_.backgroundTrack->onLoaded(url, clip);
        if (!audio_.sceneAudio->attachClip(url, clip)) {
            mrd::logWarning("Audio: the scene's sounds are over %zu MB; one is left out",
                            mrd::audio::kClipBudgetMiB);
            // The loop goes on, as a later clip may be smaller and still fit.
            allTaken = false;
        }
    }
    return allTaken;
}

} // namespace quest
