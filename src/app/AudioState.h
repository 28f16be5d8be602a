#pragma once

#include <memory>

#include "audio/BackgroundTrack.h"
#include "audio/Decoder.h"
#include "audio/Loader.h"
#include "audio/Output.h"
#include "audio/SceneAudio.h"

namespace quest {

/// The application's record of sound. The decoder and the output are handed over at the start; the
/// rest is null until the first scene that has something to play, and then lasts to the end.
/// Members go in reverse order, each before what it borrows.
struct AudioState {
    static constexpr int kFullVolume = 100;

    std::unique_ptr<mrd::audio::Decoder> decoder;
    std::unique_ptr<mrd::audio::Mixer> mixer;
    std::unique_ptr<mrd::audio::Output> output;
    std::unique_ptr<mrd::audio::SceneAudio> sceneAudio;
    std::unique_ptr<mrd::audio::BackgroundTrack> backgroundTrack;
    std::unique_ptr<mrd::audio::Loader> soundLoader;
    int volumePercent = kFullVolume;

    bool hasTrack() const { return backgroundTrack && !backgroundTrack->url().empty(); }
    bool hasSceneSounds() const { return sceneAudio && sceneAudio->hasSounds(); }
};

} // namespace quest
