/*
 * Checks the background music by listening to the mixer's output. A track is requested with set,
 * whose result says whether its clip has to be loaded, and starts when onLoaded brings that clip.
 * As the two clips sound on different sides, each fade can be measured by itself.
 */
#include "audio/BackgroundTrack.h"

#include <gmock/gmock.h>

#include "Listening.h"

namespace mrd::audio::test {
namespace {

using testing::Each;

/// Track "a" is heard on the left and "b" on the right.
class BackgroundTrackTest : public testing::Test {
protected:
    void startA() {
        ASSERT_TRUE(track.set("a", 1, true, true));
        // The fade in takes 0.6 s, so after 0.7 s "a" plays at its full 0.5.
        track.onLoaded("a", a);
        listen(mixer, framesIn(0.7));
    }

    Mixer mixer;
    BackgroundTrack track{&mixer};
    SharedClip a = steadyClip(0.5f, 0, framesIn(0.2)), b = steadyClip(0, 0.5f);
};

TEST_F(BackgroundTrackTest, StartsOnceAndOnlyWithTheClipItWaitsFor) {
    EXPECT_FALSE(track.set("", 1, true, true));
    EXPECT_TRUE(track.set("b", 1, true, true));
    EXPECT_TRUE(track.set("a", 1, true, true));
    // Still waiting for "a", so there is no second request, but the new volume counts: 0.5 * 0.5
    // gives the 0.25 heard below.
    EXPECT_FALSE(track.set("a", 0.5f, true, true));
    track.onLoaded("b", b);
    track.onLoadFailed("b");
    track.onLoaded("a", a);
    // A second start would add another voice and double the level.
    track.onLoaded("a", a);
    const Heard heard = listen(mixer, framesIn(0.7));
    EXPECT_LT(rampError(heard.left, 0, 0.25f, framesIn(0.6)), kRampTolerance);
    EXPECT_THAT(heard.right, Each(0.0f));
}

TEST_F(BackgroundTrackTest, TheSameTrackPlaysOnWithItsNewSettings) {
    startA();
    // The clip lasts 0.2 s, so after 0.7 s it is halfway through its fourth pass. With looping
    // turned off it has 0.1 s left, just what the next line hears, and then silence.
    EXPECT_FALSE(track.set("a", 0.3f, false, true));
    EXPECT_LT(rampError(listen(mixer, framesIn(0.1)).left, 0.5f, 0.15f, 2400), kRampTolerance);
    EXPECT_THAT(listen(mixer, 10).left, Each(0.0f));
}

TEST_F(BackgroundTrackTest, AnotherTrackCrossfadesOrCuts) {
    for (const bool crossfade : {true, false}) {
        startA();
        EXPECT_TRUE(track.set("b", 1, true, crossfade));
        track.onLoaded("b", b);
        const Heard heard = listen(mixer, framesIn(0.7));
        // Without a crossfade the old track still gets 0.02 s to fade out, and the new one fades
        // in as slowly as ever.
        EXPECT_LT(rampError(heard.left, 0.5f, 0, framesIn(crossfade ? 0.6 : 0.02)), kRampTolerance);
        EXPECT_LT(rampError(heard.right, 0, 0.5f, framesIn(0.6)), kRampTolerance);
    }
}

TEST_F(BackgroundTrackTest, IsAskedForAgainAfterAStopOrAFailure) {
    startA();
    track.stop();
    EXPECT_EQ(track.url(), "");
    EXPECT_LT(rampError(listen(mixer, framesIn(0.2)).left, 0.5f, 0, framesIn(0.1)), kRampTolerance);
    EXPECT_TRUE(track.set("a", 1, true, true));
    track.onLoadFailed("a");
    EXPECT_TRUE(track.set("a", 1, true, true));
    track.stop();
    // The clip arrives after the stop, so nobody waits for it any more.
    track.onLoaded("a", a);
    EXPECT_THAT(listen(mixer, 100).left, Each(0.0f));
}

TEST_F(BackgroundTrackTest, StartsOnceTheMixerHasAVoiceFree) {
    const std::vector<VoiceId> voices = fillWithSilence(mixer);
    ASSERT_TRUE(track.set("a", 1, true, true));
    track.onLoaded("a", a);
    track.update();
    EXPECT_THAT(listen(mixer, 100).left, Each(0.0f));
    // The track saw that no voice was free and kept its clip for a later update, rather than try a
    // start that the mixer would refuse.
    EXPECT_EQ(mixer.refusedStarts(), 0);
    mixer.stop(voices[0], 0);
    track.update();
    EXPECT_LT(rampError(listen(mixer, framesIn(0.7)).left, 0, 0.5f, framesIn(0.6)), kRampTolerance);
}

} // namespace
} // namespace mrd::audio::test
