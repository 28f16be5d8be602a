/*
 * Plays small scenes through the audio director and checks which sounds are heard, with one-letter
 * URLs so that the outcome reads as a short string. A test fills the fixture's scene with stops,
 * emitters or hotspots, opens it, and then lets time pass, walks the listener or moves the tour;
 * the helpers for these steps return the letters heard. The scene is filled before it is opened,
 * and a sound stays silent until its clip has arrived, which two tests delay on purpose.
 */
#include "DirectorFixture.h"

#include <functional>
#include <optional>

namespace mrd::audio::test {
namespace {

using testing::ElementsAre;

class SceneAudioTest : public DirectorFixture {
protected:
    // Stops lie on the X axis, so the distance between two of them is the difference of their x.
    void addStop(float x, std::vector<WaypointAudio> audio) {
        scene.waypoints.push_back({.audio = std::move(audio), .pose = {.position = {x, 0, 0}}});
    }

    // Overwrites the volume and spatial setting that the caller gave: neither distance nor
    // direction may change how loud a letter is heard.
    void addEmitter(AudioEmitter emitter) {
        emitter.volume = 1;
        emitter.spatialSound = false;
        scene.emitters.push_back(std::move(emitter));
    }
};

TEST_F(SceneAudioTest, ListsEachUrlOnceWithTheSoonestHeardFirst) {
    scene.hotspots.resize(2);
    addStop(0, {});
    EXPECT_FALSE(hasSounds(scene));
    EXPECT_THAT(director.setScene(scene), ElementsAre());
    EXPECT_FALSE(director.hasSounds());

    // "near" is named by the second stop and by a proximity emitter. The emitter decides its
    // place, since by the stop's order it would follow "later".
    scene.waypoints[0].audio = {{.url = "first"}, {.url = "second"}};
    addStop(1, {{.url = "later"}, {.url = "near"}, {.url = "first"}});
    scene.emitters = {{.url = "near", .proximityTriggered = true}, {.url = "ambient"}};
    scene.hotspots[1].audioUrl = "spot";
    EXPECT_TRUE(hasSounds(scene));
    EXPECT_THAT(director.setScene(scene),
                ElementsAre("first", "second", "ambient", "spot", "near", "later"));
}

TEST_F(SceneAudioTest, RefusesClipsBeyondTheBudgetAndCountsEachOnce) {
    const auto half = std::make_shared<Clip>();
    half->samples.resize(kClipBudgetBytes / 2 / sizeof(int16_t));
    for (const char* url : {"x", "x", "y", "a"}) {
        addEmitter({.url = url});
    }
    open("");
    // Four clips of half the budget are accepted: the second "x" isn't counted again, and
    // "unknown", which no emitter names, isn't counted at all. "x" and "y" then fill the budget,
    // so that even a tiny clip is refused.
    for (const char* url : {"x", "x", "unknown", "y"}) {
        EXPECT_TRUE(director.attachClip(url, half)) << url;
    }
    const SharedClip refused = steadyClip(0.5f, 0.5f, 1);
    EXPECT_FALSE(director.attachClip("a", refused));
    // The director must not hold on to a clip it refused, or the memory would be in use all the
    // same.
    EXPECT_EQ(refused.use_count(), 1);
    // Opening the scene anew frees the budget: "a" is now accepted and heard.
    open("a");
    EXPECT_EQ(run(), "a");
}

TEST_F(SceneAudioTest, AnEmitterStartsOnceWhenItsClipArrives) {
    addEmitter({.url = "a", .loop = false});
    addEmitter({.url = "b", .loop = true});
    open("b");
    EXPECT_EQ(run(), "b");
    deliver('a');
    EXPECT_EQ(run(), "ab");
    // Past its length "a" has ended and isn't begun again, while the looping "b" goes on.
    EXPECT_EQ(run(kClipLength + 1), "b");
}

TEST_F(SceneAudioTest, AProximityEmitterPlaysWhileTheListenerIsNear) {
    addEmitter({.url = "a", .loop = false, .proximityTriggered = true, .radius = 2});
    addEmitter({.url = "b", .proximityTriggered = true, .stopOnExit = false, .radius = 1});
    open();
    // The radius includes its edge: nothing is heard at 2.1, and "a" at exactly 2.
    EXPECT_EQ(walkTo(2.1f), "");
    EXPECT_EQ(walkTo(2), "a");
    EXPECT_EQ(run(kClipLength), "a");
    // The age is back at 1 after a whole clip length: while the listener is near, the sound begins
    // again although its loop is false.
    EXPECT_EQ(age(), 1);
    EXPECT_EQ(walkTo(0), "ab");
    // Both emitters are out of reach at 5, but "b" has stopOnExit off and so plays on.
    EXPECT_EQ(walkTo(5), "b");
}

TEST_F(SceneAudioTest, AnEmitterPansWithTheHeadAndFadesOutWithTheScene) {
    scene.emitters = {{.url = "mono", .position = {5.5f, 0, 0}, .volume = 0.5f}};
    director.setScene(scene);
    director.attachClip("mono", steadyClip(0.5f, 0.5f, 100, /*mono=*/true));
    director.update(listener, kNoStop, 0);
    Heard heard = listen(mixer, 1000);
    EXPECT_LT(rampError(heard.left, 0, 0, 960), 1e-6f);
    // The level is 0.5 from the clip, times 0.5 for the volume, times 0.5 for the distance of 5.5,
    // which makes 0.125.
    EXPECT_LT(rampError(heard.right, 0, 0.125f, 960), kRampTolerance);

    // Half a metre away the distance no longer weakens the sound, hence 0.25, and the turned head
    // moves it to the left ear. Both ears must ramp from their old level, as a jump would click.
    director.update({.position = {5, 0, 0}, .forward = -kForward, .right = -kRight}, kNoStop, 0);
    heard = listen(mixer, 480);
    EXPECT_LT(rampError(heard.left, 0, 0.25f, 480), 1e-6f);
    EXPECT_LT(rampError(heard.right, 0.125f, 0, 480), 1e-6f);

    director.clear();
    EXPECT_FALSE(director.hasSounds());
    heard = listen(mixer, framesIn(0.4));
    EXPECT_LT(rampError(heard.left, 0.25f, 0, framesIn(0.3)), kRampTolerance);
}

TEST_F(SceneAudioTest, InATourEachStopPlaysItsFirstSoundOnce) {
    addStop(0, {{.url = "a"}, {.url = "e"}});
    addStop(0, {});
    addStop(0, {{.url = "b", .stopOnExit = false}});
    addStop(0, {{.url = "c"}});
    open("abe");
    EXPECT_EQ(run(), "");
    // Only the first sound of a stop plays: "e" has its clip too but isn't heard.
    EXPECT_EQ(goToStop(0), "a");
    EXPECT_EQ(goToStop(kNoStop), "a");
    EXPECT_EQ(goToStop(1), "");

    // "b" outlasts its stop, and isn't begun again on coming back, until another takes over.
    EXPECT_EQ(goToStop(2), "b");
    EXPECT_EQ(goToStop(1), "b");
    EXPECT_EQ(goToStop(2), "b");
    // Three steps since "b" began, one for each move, show that coming back didn't restart it.
    EXPECT_EQ(age(), 3);
    // "c" has no clip yet, so "b" goes on until there is something to take its place.
    EXPECT_EQ(goToStop(3), "b");
    deliver('c');
    EXPECT_EQ(run(), "c");
    EXPECT_EQ(run(kClipLength + 1), "");
}

TEST_F(SceneAudioTest, ExploringPlaysTheNearestStopEntered) {
    scene.startInTour = false;
    addStop(0, {{.url = "e", .autoplay = true, .tourOnly = true}, {.url = "a", .autoplay = true}});
    addStop(10, {{.url = "b", .radius = 3}, {.url = "e", .tourOnly = true, .radius = 50}});
    addStop(11, {{.url = "c", .radius = 3}, {.url = "e", .autoplay = true}});
    addStop(20, {{.url = "d", .stopOnExit = false}});
    open();
    // "a" plays by itself, as its autoplay asks. The "e" before it is for tours only and is passed
    // over.
    EXPECT_EQ(goToStop(1), "a");
    // Both stops are entered at once, and the one at 11 is nearer than the one at 10. At 10 the
    // order is reversed, but neither stop is entered anew, so "c" stays and "b" doesn't follow it.
    EXPECT_EQ(walkTo(10.9f), "c");
    EXPECT_EQ(walkTo(10), "c");
    EXPECT_EQ(run(kClipLength), "");
    EXPECT_EQ(walkTo(0), "");
    // After the walk out of both radii the two stops count as entered again, and this time the one
    // at 10 is nearest.
    EXPECT_EQ(walkTo(10), "b");
    EXPECT_EQ(walkTo(15), "");
    EXPECT_EQ(walkTo(20), "d");
    EXPECT_EQ(walkTo(30), "d");
}

TEST_F(SceneAudioTest, ASoundThatTheMixerRefusedStartsOnceAVoiceIsFree) {
    using AudioTrigger = Hotspot::AudioTrigger;
    using Trigger = TriggerGroup::Trigger;
    const auto addHotspot = [this](AudioTrigger trigger, std::optional<Trigger> group = {}) {
        Hotspot& hotspot = scene.hotspots.emplace_back(
            Hotspot{.audioUrl = "a", .audioLoop = true, .audioTrigger = trigger});
        // The hotspot itself waits for a click that never comes, so a sound can only be the
        // group's doing.
        if (group) hotspot.triggerGroups = {{.trigger = *group, .audio = true}};
    };
    const struct {
        const char* what;
        std::function<void()> setUp;
        int32_t stop;
    } cases[] = {
        {"an emitter", [this] { addEmitter({.url = "a", .loop = true}); }, kNoStop},
        {"a tour stop's sound", [this] { addStop(0, {{.url = "a"}}); }, 0},
        {"a stop's sound that plays on exploring",
         [this] {
             scene.startInTour = false;
             addStop(0, {{.url = "a", .autoplay = true}});
         },
         kNoStop},
        {"a stop's sound that plays on coming near",
         [this] {
             scene.startInTour = false;
             addStop(0, {{.url = "a", .radius = 1}});
         },
         kNoStop},
        {"an autoplay hotspot", [&] { addHotspot(AudioTrigger::Autoplay); }, kNoStop},
        {"a proximity hotspot", [&] { addHotspot(AudioTrigger::Proximity); }, kNoStop},
        // A group plays its hotspot when it becomes active, and then stays active.
        {"a hotspot's proximity group",
         [&] { addHotspot(AudioTrigger::Click, Trigger::Proximity); }, kNoStop},
        {"a hotspot's tour group", [&] { addHotspot(AudioTrigger::Click, Trigger::Tour); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene also undoes the startInTour that an earlier case switched off.
        scene = {};
        c.setUp();
        stop = c.stop;
        open();
        std::vector<VoiceId> voices = fillWithSilence(mixer);
        // While no voice is freed, the sound doesn't ask the mixer for one.
        const uint64_t refused = mixer.refusedStarts();
        EXPECT_EQ(run(3), "");
        EXPECT_EQ(mixer.refusedStarts(), refused);
        // One voice is freed, and the waiting sound must take it without another trigger.
        mixer.stop(voices.back(), 0);
        voices.pop_back();
        EXPECT_EQ(run(), "a");

        for (const VoiceId voice : voices) {
            mixer.stop(voice, 0);
        }
        director.clear();
        // The mixer is shared by the cases, so the fade-out has to end before the next one begins.
        listen(mixer, framesIn(0.4));
    }
}

} // namespace
} // namespace mrd::audio::test
