/*
 * Plays clips of known samples through a mixer without a device and checks the exact output. Each
 * test starts voices, changes them by id and then pulls frames with listen, which is the only
 * thing that moves time on, so fades and clip positions are counted in frames at 48000 a second.
 * Most expected levels are the clip's level times the voice's volume, pan and master volume. Where
 * a clip's use count must return to 1, the test checks that the mixer has let go of it.
 */
#include "audio/Mixer.h"

#include <gmock/gmock.h>

#include "Listening.h"
#include "audio/Ramp.h"

namespace mrd::audio::test {
namespace {

using testing::Each;

class MixerTest : public testing::Test {
protected:
    VoiceId loop(SharedClip clip, float volume = 1, float fadeIn = 0) {
        return mixer.play(std::move(clip), volume, true, fadeIn, kIdentityGains);
    }

    // Listens 100 frames past the ramp's end, so that an overshoot or a late stop shows. The path
    // has a tolerance, but the last sample must equal the target exactly.
    void expectRamp(float from, float to, uint32_t frames) {
        const Heard heard = listen(mixer, frames + 100);
        EXPECT_LT(rampError(heard.left, from, to, frames), kRampTolerance) << from << " to " << to;
        EXPECT_EQ(heard.left.back(), to);
    }

    Mixer mixer;
};

// The mixer steps a run of samples at once; a fade must come out exactly as a step at a time.
TEST(Ramp, StepsARunToTheSameValuesAsOneStepAtATime) {
    struct Case {
        float from, to, frames;
        size_t run;
    };
    // The cases end inside a run, at 7 frames with runs of 3, or not within the four rounds, at
    // 300 frames with runs of 64. Others have no distance to go, steps too small to change a float
    // near 0.5, or less than one frame to take.
    const Case cases[] = {{0, 1, 100, 256},      {1, 0.25f, 300, 64},
                          {0.3f, 0.3f, 10, 16},  {0.5f, 0.5f + 1e-7f, 1e9f, 8},
                          {0.9f, 0.1f, 0.5f, 4}, {0.2f, 0.7f, 7, 3}};
    for (const Case& each : cases) {
        Ramp single(each.from), run(each.from);
        single.moveTo(each.to, each.frames);
        run.moveTo(each.to, each.frames);
        for (int round = 0; round < 4; ++round) {
            std::vector<float> expected(each.run), got(each.run);
            for (float& value : expected) {
                // The two gains are multiplied in one after the other, as the comparison is exact
                // and another order could round differently.
                value = single.advance() * 0.7f * 0.3f;
            }
            run.advance(got, 0.7f, 0.3f);
            EXPECT_EQ(got, expected) << each.from << " to " << each.to << ", round " << round;
            EXPECT_EQ(run.settled(), single.settled());
        }
    }
}

TEST_F(MixerTest, PlaysAClipOnceAndThenLetsGoOfIt) {
    const SharedClip clip = steadyClip(0.5f, -0.25f, 3);
    const VoiceId voice = mixer.play(clip, 1, false, 0, kIdentityGains);
    EXPECT_TRUE(mixer.isPlaying(voice));
    const Heard heard = listen(mixer, 4);
    EXPECT_EQ(heard.left, (std::vector{0.5f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(heard.right, (std::vector{-0.25f, -0.25f, -0.25f, 0.0f}));
    EXPECT_FALSE(mixer.isPlaying(voice));
    EXPECT_EQ(clip.use_count(), 1);
}

TEST_F(MixerTest, EmptyClipsGetNoVoiceAndIdsNeverBecomeNoVoice) {
    EXPECT_EQ(loop(nullptr), kNoVoice);
    // One sample is only half a stereo frame, so this clip counts as empty. The next start still
    // gets id 1, so refused starts use up no ids.
    EXPECT_EQ(loop(std::make_shared<Clip>(Clip{.samples = {1}})), kNoVoice);
    EXPECT_EQ(loop(countingClip(1)), 1);
    EXPECT_EQ(nextVoiceId(INT32_MAX), INT32_MIN);
    EXPECT_EQ(nextVoiceId(-1), 1);
}

TEST_F(MixerTest, RefusesVoicesBeyondItsLimit) {
    const SharedClip clip = countingClip(1);
    VoiceId last = kNoVoice;
    for (size_t i = 0; i < Mixer::kMaxVoices; ++i) {
        last = loop(clip);
    }
    EXPECT_FALSE(mixer.hasFreeVoice());
    EXPECT_EQ(loop(clip), kNoVoice);
    EXPECT_EQ(mixer.refusedStarts(), 1);
    // The voice is free once the mix has dropped it.
    mixer.stop(last, 0.001f);
    // Stopping with a fade keeps the voice taken until a mix has played the fade: 48 frames here,
    // of the 96 listened to.
    EXPECT_FALSE(mixer.hasFreeVoice());
    listen(mixer, framesIn(0.002));
    EXPECT_TRUE(mixer.hasFreeVoice());
    EXPECT_NE(loop(clip), kNoVoice);
}

TEST_F(MixerTest, LoopsWithoutASeamWhateverTheBufferSize) {
    const VoiceId voice = loop(countingClip(7));
    int expected = 0;
    for (const uint32_t frames : {1, 6, 7, 0, 30, 3}) {
        for (const float sample : listen(mixer, frames).left) {
            EXPECT_EQ(sample * 32768, expected++ % 7);
        }
    }
    // 47 frames were heard, so the clip stands at frame 5 of 7. Without the loop it plays two more
    // frames and ends.
    mixer.setLoop(voice, false);
    listen(mixer, 7);
    EXPECT_FALSE(mixer.isPlaying(voice));
}

TEST_F(MixerTest, LimitsVolumesAndTheSum) {
    const std::pair<float, float> cases[] = {{NAN, 1}, {-INFINITY, 1}, {-0.5f, 0}, {3, 1}};
    for (const auto& [volume, played] : cases) {
        const VoiceId voice = loop(steadyClip(0.5f, 0.5f), volume);
        EXPECT_THAT(listen(mixer, 4).left, Each(0.5f * played)) << volume;
        mixer.stop(voice, 0);
    }
    loop(steadyClip(0.75f, -0.75f));
    loop(steadyClip(0.75f, -0.75f));
    const Heard heard = listen(mixer, 4);
    EXPECT_THAT(heard.left, Each(1.0f));
    EXPECT_THAT(heard.right, Each(-1.0f));
    mixer.setMasterVolume(0.5f);
    // The two voices add up to 1.5, and half of that is 0.75. Limiting the sum before the master
    // volume would give 0.5.
    EXPECT_EQ(listen(mixer, 2500).left.back(), 0.75f);
}

TEST_F(MixerTest, FadesAndVolumeChangesAreStraightLines) {
    const SharedClip clip = steadyClip(0.5f, 0.5f);
    const VoiceId voice = loop(clip, 0.5f, 0.1f);
    expectRamp(0, 0.25f, 4800);
    mixer.setVolume(voice, 1, 0.05f);
    expectRamp(0.25f, 0.5f, 2400);

    mixer.stop(voice, 0.02f);
    EXPECT_FALSE(mixer.isPlaying(voice));
    // A voice that is fading out takes no more orders: neither the longer stop nor the new volume
    // may change its 960 frames.
    mixer.stop(voice, 1);
    mixer.setVolume(voice, 1, 0);
    expectRamp(0.5f, 0, 960);
    EXPECT_EQ(clip.use_count(), 1);
}

TEST_F(MixerTest, PanMovesAcrossExactlyOneBuffer) {
    const VoiceId voice = loop(steadyClip(0.5f, 0.25f, 33));
    // The first two gains make the left output, 0 * 0.5 + 0.5 * 0.25 = 0.125, and the last two the
    // right, 0.5 + 0.25 = 0.75. The clip of 33 frames wraps many times within the buffer, and the
    // ramp must run on across that.
    mixer.setPan(voice, {0, 0.5f, 1, 1});
    const Heard moving = listen(mixer, 480);
    EXPECT_LT(rampError(moving.left, 0.5f, 0.125f, 480), 1e-6f);
    EXPECT_LT(rampError(moving.right, 0.25f, 0.75f, 480), 1e-6f);
    EXPECT_THAT(listen(mixer, 480).right, Each(0.75f));
}

TEST_F(MixerTest, AMutedVoiceFadesAndHoldsItsPlace) {
    const VoiceId steady = loop(steadyClip(0.5f, 0.5f));
    mixer.setVoiceMuted(steady, true);
    expectRamp(0.5f, 0, 960);
    mixer.setVoiceMuted(steady, false);
    expectRamp(0, 0.5f, 960);
    mixer.stop(steady, 0);

    const SharedClip clip = countingClip();
    const VoiceId voice = loop(clip);
    mixer.setVoiceMuted(voice, true);
    listen(mixer, 10000);
    EXPECT_TRUE(mixer.isPlaying(voice));
    mixer.setVoiceMuted(voice, false);
    // The clip moves on during the 960 frames of the fade-out and then stands still, whatever the
    // length of the silence. The 1000 frames heard here outlast the fade-in, as place() needs full
    // volume.
    EXPECT_NEAR(listen(mixer, 1000).place(), 960 + 1000, 2);

    mixer.setVoiceMuted(voice, true);
    listen(mixer, 1000);
    // The voice is already silent, so it must go at once and not hold its clip for a fade of one
    // second.
    mixer.stop(voice, 1);
    EXPECT_THAT(listen(mixer, 10).left, Each(0.0f));
    EXPECT_EQ(clip.use_count(), 1);
}

TEST_F(MixerTest, TheMasterVolumeRampsAndSurvivesMuting) {
    loop(steadyClip(0.5f, 0.5f));
    mixer.setMasterVolume(0.5f);
    expectRamp(0.5f, 0.25f, 2400);
    mixer.setMuted(true);
    expectRamp(0.25f, 0, 2400);
    // A volume set while muted isn't heard but is kept: unmuting rises to 0.5 * 0.25 = 0.125.
    mixer.setMasterVolume(0.25f);
    EXPECT_THAT(listen(mixer, 100).left, Each(0.0f));
    mixer.setMuted(false);
    expectRamp(0, 0.125f, 2400);
}

TEST_F(MixerTest, NothingAdvancesWhilePaused) {
    loop(countingClip());
    listen(mixer, 1000);
    // This ramp must stand still during the pause too. Its first step after it takes 1/2400 off,
    // so frame 1000 reads about 999.6 and rounds back to 1000; a ramp that had run on would give
    // 0.
    mixer.setMasterVolume(0);
    mixer.setPaused(true);
    EXPECT_THAT(listen(mixer, 5000).left, Each(0.0f));
    mixer.setPaused(false);
    EXPECT_EQ(listen(mixer, 1).place(), 1000);
}

// Each voice plays a bit of its own, so a look-up that reaches the wrong voice is heard. Voices go
// both one at a time, stopped before they were heard, and several at once in a mix.
TEST_F(MixerTest, EachIdKeepsItsVoiceAsOthersGo) {
    constexpr int kVoices = 12;
    std::vector<VoiceId> voices;
    for (int bit = 0; bit < kVoices; ++bit) {
        voices.push_back(loop(steadyClip(static_cast<float>(1 << bit) / 32768, 0)));
    }
    for (const int gone : {0, 3, 6, 9}) {
        mixer.stop(voices[gone], 0);
    }
    for (const int gone : {1, 7, 11}) {
        mixer.stop(voices[gone], 0.001f);
    }
    listen(mixer, framesIn(0.002));
    // These bits add up to 4 + 16 + 32 + 256 + 1024 = 1332, far below the level where the sum is
    // limited.
    const std::vector<int> left = {2, 4, 5, 8, 10};
    int heard = 0;
    for (int bit = 0; bit < kVoices; ++bit) {
        const bool plays = std::ranges::find(left, bit) != left.end();
        EXPECT_EQ(mixer.isPlaying(voices[bit]), plays) << bit;
        if (plays) heard |= 1 << bit;
    }
    EXPECT_EQ(std::lround(listen(mixer, 1).left[0] * 32768), heard);

    // Changes over 0 seconds must show in the very next frame: 1332 - 32 - 256 + 8192 = 9236.
    mixer.setVolume(voices[5], 0, 0);
    mixer.stop(voices[8], 0);
    voices.push_back(loop(steadyClip(static_cast<float>(1 << 13) / 32768, 0)));
    EXPECT_EQ(std::lround(listen(mixer, 1).left[0] * 32768),
              heard - (1 << 5) - (1 << 8) + (1 << 13));
}

TEST_F(MixerTest, StoppedVoicesDontPileUpWithoutADevice) {
    const SharedClip clip = countingClip(1);
    // No mix has run, so the fade-in still stands at zero and there is nothing to fade out. The
    // stop must drop the voice itself, since no mix may ever come to do it.
    mixer.stop(loop(clip, 1, 0.02f), 0.3f);
    EXPECT_EQ(clip.use_count(), 1);
}

} // namespace
} // namespace mrd::audio::test
