#pragma once

#include <gmock/gmock.h>

#include <map>

#include "Listening.h"
#include "audio/SceneAudio.h"

namespace mrd::audio::test {

/// Directs a scene whose sounds have the URLs "a" to "e", and tells by ear what plays. Each
/// letter's clip has one bit of its own in the left channel, and counts time in the right.
class DirectorFixture : public testing::Test {
protected:
    static constexpr float kFrameSeconds = 0.05f;
    static constexpr int kClipLength = 12; ///< in frames of the director
    static constexpr int kLetterBit = 512;

    /// Sets the scene and delivers the clips of `loaded`.
    void open(std::string_view loaded = "abcde") {
        director.setScene(scene);
        listen(mixer, framesIn(0.31));
        for (const char letter : loaded) {
            deliver(letter);
        }
    }

    void deliver(char letter) {
        static std::map<char, SharedClip> clips;
        SharedClip& clip = clips[letter];
        if (!clip) clip = makeClip(static_cast<int16_t>(kLetterBit << (letter - 'a')));
        EXPECT_TRUE(director.attachClip({letter}, clip));
    }

    /// Runs frames and returns the letters that play at full volume at their end.
    std::string run(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            director.update(listener, stop, kFrameSeconds);
            std::vector<float> out(framesIn(kFrameSeconds) * kChannels);
            mixer.mix(out.data(), framesIn(kFrameSeconds));
            left = out.end()[-2] * 32768;
            right = out.end()[-1] * 32768;
        }
        std::string letters;
        for (int bit = 0; bit < 5; ++bit) {
            if (std::lround(left) & (kLetterBit << bit)) letters += static_cast<char>('a' + bit);
        }
        return std::lround(left) % kLetterBit == 0 ? letters : "fading";
    }

    std::string walkTo(float x) {
        listener.position.x = x;
        return run();
    }

    std::string goToStop(int32_t index) {
        stop = index;
        return run();
    }

    /// For how many frames the only sound has played.
    long age() const { return std::lround(right / framesIn(kFrameSeconds)); }

    /// The volume of "a" when it is the only sound.
    float volume() const { return left / kLetterBit; }

    Mixer mixer;
    SceneAudio director{&mixer};
    SceneDescription scene;
    Listener listener;
    int32_t stop = kNoStop;
    float left = 0, right = 0;

private:
    static SharedClip makeClip(int16_t level) {
        Clip clip = *countingClip(kClipLength * framesIn(kFrameSeconds));
        for (size_t i = 0; i < clip.samples.size(); i += kChannels) {
            clip.samples[i] = level;
        }
        return std::make_shared<const Clip>(std::move(clip));
    }
};

} // namespace mrd::audio::test
