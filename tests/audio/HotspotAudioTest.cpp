#include "DirectorFixture.h"
#include "content/SceneDocument.h"

namespace mrd::audio::test {
namespace {

using AudioTrigger = Hotspot::AudioTrigger;
using ClickAudio = TriggerGroup::ClickAudio;
using Trigger = TriggerGroup::Trigger;

/// The hotspots stand at the origin, and the listener starts out of their reach.
class HotspotAudioTest : public DirectorFixture {
protected:
    HotspotAudioTest() { listener.position.x = 100; }

    /// Adds a hotspot with the next letter's sound.
    Hotspot& add(AudioTrigger trigger, std::vector<TriggerGroup> groups = {}) {
        return scene.hotspots.emplace_back(
            Hotspot{.audioUrl = {static_cast<char>('a' + scene.hotspots.size())},
                    .audioLoop = true,
                    .audioTrigger = trigger,
                    .triggerGroups = std::move(groups)});
    }

    Hotspot& add(std::vector<TriggerGroup> groups) {
        return add(AudioTrigger::Click, std::move(groups));
    }

    std::string click(int32_t hotspot = 0) {
        director.onHotspotClicked(hotspot);
        return run();
    }

    /// Takes every voice of the mixer, so that the director's starts must wait for one.
    void takeEveryVoice() {
        const std::vector<VoiceId> taken = fillWithSilence(mixer);
        silence.insert(silence.end(), taken.begin(), taken.end());
    }

    void freeAVoice() {
        mixer.stop(silence.back(), 0);
        silence.pop_back();
    }

    void freeEveryVoice() {
        while (!silence.empty()) {
            freeAVoice();
        }
    }

    std::vector<VoiceId> silence;
};

TEST_F(HotspotAudioTest, SelectingPausesAndResumesOrStopsAndRestarts) {
    for (const bool stopRestart : {false, true}) {
        scene.hotspots.clear();
        add(AudioTrigger::Hover).audioStopRestart = stopRestart;
        scene.hotspots.emplace_back();
        open();
        for (const int32_t other : {-1, 1, 2}) {
            EXPECT_EQ(click(other), "");
        }
        EXPECT_EQ(click(), "a");
        run(2);
        EXPECT_EQ(click(), "");
        run(2);
        EXPECT_EQ(click(), "a");
        EXPECT_EQ(age(), stopRestart ? 1 : 4);
    }
}

TEST_F(HotspotAudioTest, AClickGroupDecidesWhatSelectingDoes) {
    const struct {
        ClickAudio action;
        const char* heard;
        long age;
    } cases[] = {
        {ClickAudio::None, "a", 4}, {ClickAudio::Toggle, "", 0},   {ClickAudio::Play, "a", 4},
        {ClickAudio::Pause, "", 0}, {ClickAudio::Restart, "a", 1}, {ClickAudio::Stop, "", 0},
    };
    for (const auto& c : cases) {
        scene.hotspots.clear();
        add(AudioTrigger::Autoplay, {{.clickAudio = c.action}, {.clickAudio = ClickAudio::Stop}});
        open();
        EXPECT_EQ(run(3), "a");
        EXPECT_EQ(click(), c.heard) << "case " << &c - cases;
        EXPECT_EQ(age(), c.age) << "case " << &c - cases;
    }
}

TEST_F(HotspotAudioTest, LateClipsStartWhatIsStillWanted) {
    add({{.clickAudio = ClickAudio::Toggle}});
    add({{.clickAudio = ClickAudio::Toggle}});
    add(AudioTrigger::Proximity);
    add(AudioTrigger::Proximity).proximityDistance = 1;
    add(AudioTrigger::Autoplay);
    open("");
    click(0);
    click(1);
    click(1);
    walkTo(0);
    walkTo(2);
    for (const char letter : {'a', 'b', 'c', 'd', 'e'}) {
        deliver(letter);
    }
    EXPECT_EQ(run(), "ace");
}

TEST_F(HotspotAudioTest, ProximityFiresOnEnteringAndIgnoresClicks) {
    add(AudioTrigger::Proximity).audioLoop = false;
    add(AudioTrigger::Proximity).audioStopOnExit = false;
    open();
    EXPECT_EQ(click(), "");
    EXPECT_EQ(walkTo(5), "ab");
    EXPECT_EQ(run(kClipLength), "b");
    EXPECT_EQ(walkTo(6), "b");
    EXPECT_EQ(walkTo(0), "ab");
    EXPECT_EQ(walkTo(6), "b");
}

TEST_F(HotspotAudioTest, ClicksStandInForProximityOnlyWhileExploring) {
    add(AudioTrigger::Proximity).audioExploreClickOnly = true;
    add({{.trigger = Trigger::Proximity, .audio = true, .exploreClickOnly = true}});
    add({{.trigger = Trigger::Tour, .audio = true}});
    open();
    EXPECT_EQ(walkTo(0), "ab");
    EXPECT_EQ(click(1), "ab");

    scene.startInTour = false;
    open();
    EXPECT_EQ(run(), "c");
    EXPECT_EQ(click(0), "ac");
    EXPECT_EQ(click(1), "abc");
    EXPECT_EQ(click(2), "abc");
    EXPECT_EQ(click(1), "ac");

    scene.disableHotspotProximityInExplore = true;
    open();
    EXPECT_EQ(run(), "");
    EXPECT_EQ(click(2), "c");
}

TEST_F(HotspotAudioTest, TourGroupsPlayOverTheirStops) {
    const TriggerGroup group{.trigger = Trigger::Tour, .audio = true, .start = 2, .stop = 4};
    add({group});
    add({group}).triggerGroups[0].stopAudio = false;
    add({{.trigger = Trigger::Tour, .audio = true, .start = 3, .stop = 5}, group});
    add({group}).startHidden = true;
    add(AudioTrigger::Autoplay, {{.trigger = Trigger::Hover, .audio = true}});
    open();
    EXPECT_EQ(goToStop(1), "");
    EXPECT_EQ(goToStop(2), "abc");
    EXPECT_EQ(goToStop(3), "abc");
    EXPECT_EQ(goToStop(4), "bc");
    EXPECT_EQ(goToStop(5), "b");
}

TEST_F(HotspotAudioTest, GroupsFadeOverFrameTimeAlsoAfterALateClip) {
    add({{.trigger = Trigger::Proximity, .audio = true, .fadeIn = 1, .fadeOut = 0.25f}})
        .audioVolume = 0.5f;
    open("");
    walkTo(0);
    deliver('a');
    run(10);
    EXPECT_NEAR(volume(), 0.25f, 1e-4f);

    // Leaving half-way fades out from there, and then the sound starts afresh.
    walkTo(10);
    EXPECT_NEAR(volume(), 0.2f, 1e-4f);
    EXPECT_EQ(run(5), "");
    walkTo(0);
    run(20);
    EXPECT_EQ(volume(), 0.5f);
    EXPECT_NEAR(right / volume(), (21 - kClipLength) * framesIn(kFrameSeconds), 2);
}

TEST_F(HotspotAudioTest, ExclusiveSoundsStopEachOtherEvenWhileWaiting) {
    scene.exclusiveHotspotAudio = true;
    add(AudioTrigger::Autoplay);
    add(AudioTrigger::Click);
    add({{.clickAudio = ClickAudio::Play}});
    add(AudioTrigger::Proximity);
    scene.emitters = {{.url = "e", .volume = 1, .spatialSound = false}};
    open("abde");
    EXPECT_EQ(run(), "ae");
    EXPECT_EQ(click(1), "be");
    EXPECT_EQ(click(2), "e");
    EXPECT_EQ(walkTo(0), "de");
    deliver('c');
    EXPECT_EQ(run(), "de");
}

TEST_F(HotspotAudioTest, AGroupSoundThatWaitedForAVoiceStartsWithItsFadeUnlessTheGroupEnded) {
    add({{.trigger = Trigger::Proximity, .audio = true, .fadeIn = 0.5f}});
    open();
    takeEveryVoice();
    EXPECT_EQ(walkTo(0), "");
    freeAVoice();
    run();
    EXPECT_NEAR(volume(), 0.1f, 1e-4f);
    EXPECT_EQ(run(10), "a");

    // Leaving the group takes back a start that still waits.
    walkTo(10);
    takeEveryVoice();
    EXPECT_EQ(walkTo(0), "");
    EXPECT_EQ(walkTo(10), "");
    freeAVoice();
    EXPECT_EQ(run(), "");
    EXPECT_EQ(walkTo(0), "fading");
}

// Of exclusive sounds the one asked for last wins, also when it or another waits for a voice; one
// that waits stops nothing.
TEST_F(HotspotAudioTest, AnExclusiveSoundThatWaitsForAVoiceCutsOffNoLaterStart) {
    scene.exclusiveHotspotAudio = true;
    // Hotspot "a" has that trigger, "b" plays on selection.
    const auto openWithEveryVoiceTaken = [this](AudioTrigger first) {
        scene.hotspots.clear();
        add(first);
        add(AudioTrigger::Click);
        open();
        takeEveryVoice();
    };
    for (const AudioTrigger first : {AudioTrigger::Autoplay, AudioTrigger::Proximity}) {
        for (const bool clickWaits : {false, true}) {
            SCOPED_TRACE(testing::Message() << "first " << static_cast<int>(first)
                                            << (clickWaits ? ", the click waits" : ""));
            openWithEveryVoiceTaken(first);
            EXPECT_EQ(walkTo(0), "");
            if (!clickWaits) freeAVoice();
            EXPECT_EQ(click(1), clickWaits ? "" : "b");
            freeAVoice();
            EXPECT_EQ(run(), "b");
            freeAVoice();
            EXPECT_EQ(run(3), "b");
            freeEveryVoice();
            walkTo(100);
        }
    }

    // A start that waits leaves the one playing until it has a voice itself.
    openWithEveryVoiceTaken(AudioTrigger::Proximity);
    freeAVoice();
    EXPECT_EQ(click(1), "b");
    EXPECT_EQ(walkTo(0), "b");
    freeAVoice();
    EXPECT_EQ(run(), "a");

    // A paused one, unheard, gives its voice up to a later start at once.
    openWithEveryVoiceTaken(AudioTrigger::Click);
    freeAVoice();
    EXPECT_EQ(click(0), "a");
    EXPECT_EQ(click(0), "");
    EXPECT_EQ(click(1), "b");
    freeEveryVoice();
}

// A start that waits, for a voice or for its clip, is for while its trigger holds: once the user
// has left, a voice that frees or a clip that comes must not play it, whether or not leaving stops
// what already plays.
TEST_F(HotspotAudioTest, AStartThatWaitsForAVoiceOrItsClipEndsWithItsTrigger) {
    const struct {
        const char* name;
        AudioTrigger trigger;
        std::vector<TriggerGroup> groups;
        bool stopOnExit;
    } cases[] = {
        {"own proximity trigger", AudioTrigger::Proximity, {}, true},
        {"own proximity trigger, playing on after", AudioTrigger::Proximity, {}, false},
        {"proximity group",
         AudioTrigger::Click,
         {{.trigger = Trigger::Proximity, .audio = true}},
         true},
        {"proximity group, playing on after",
         AudioTrigger::Click,
         {{.trigger = Trigger::Proximity, .audio = true, .stopAudio = false}},
         false},
    };
    for (const auto& c : cases) {
        for (const bool forClip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (forClip ? ", for its clip" : ""));
            scene.hotspots.clear();
            add(c.trigger, c.groups).audioStopOnExit = c.stopOnExit;
            open(forClip ? "" : "a");
            if (!forClip) takeEveryVoice();
            EXPECT_EQ(walkTo(0), "");
            EXPECT_EQ(walkTo(100), "");
            if (forClip) {
                deliver('a');
            } else {
                freeAVoice();
            }
            EXPECT_EQ(run(3), "");
            EXPECT_EQ(walkTo(0), "a");
            walkTo(100);
            freeEveryVoice();
        }
    }
}

// The bound on trigger groups leaves out those of the last hotspots in the document. Such a hotspot
// keeps the triggers its groups gave it, and those left out never fire: its own trigger, which the
// groups replaced, doesn't stand in.
TEST_F(HotspotAudioTest, AHotspotWhoseGroupsWereLeftOutKeepsTheirTriggers) {
    const struct {
        const char* name;
        const char* hotspot;
        const char* heard; ///< at stop 0, at stop 5, on selection, at stop 6
    } cases[] = {
        {"autoplay tied to stops 5 and 6",
         "'audioTriggerMode':'autoplay','triggerGroups':[{'trigger':'tour','audio':true,"
         "'start':5,'stop':7}]",
         "...."},
        {"selection by a click group", "'triggerGroups':[{'clickAudio':'play'}]", "...."},
        {"own selection beside a hover group", "'triggerGroups':[{'trigger':'hover'}]", "..aa"},
    };
    std::string filler = "{'position':[0,0,0],'triggerGroups':[{}";
    for (size_t k = 1; k < kMaxTriggerGroups; ++k) {
        filler += ",{}";
    }
    filler += "]}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string document =
            "{'hotspots':[" + filler + ",{'position':[0,0,0],'audioUrl':'a'," + c.hotspot + "}]}";
        std::ranges::replace(document, '\'', '"');
        std::string error;
        ASSERT_TRUE(parseSceneDescription(document, scene, &error)) << error;
        ASSERT_EQ(scene.leftOut.triggerGroups, 1u);
        open();
        std::string heard;
        for (const std::string& now : {goToStop(0), goToStop(5), click(1), goToStop(6)}) {
            heard += now.empty() ? "." : now;
        }
        EXPECT_EQ(heard, c.heard);
    }
}

// With exclusive sound, a paused sound is unheard, so it must not keep a voice from a later start
// that waits for one: pausing it while that start waits lets the start have its voice.
TEST_F(HotspotAudioTest, PausingAnExclusiveSoundFreesItsVoiceForOneThatWaits) {
    scene.exclusiveHotspotAudio = true;
    const struct {
        const char* name;
        std::vector<TriggerGroup> groups;
    } cases[] = {
        {"own click", {}},
        {"toggle group", {{.clickAudio = ClickAudio::Toggle}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene.hotspots.clear();
        add(AudioTrigger::Click, c.groups);
        add(AudioTrigger::Click);
        open();
        takeEveryVoice();
        freeAVoice();
        EXPECT_EQ(click(0), "a");
        EXPECT_EQ(click(1), "a");
        EXPECT_EQ(click(0), "");
        EXPECT_EQ(run(2), "b");
        freeEveryVoice();
    }
}

TEST_F(HotspotAudioTest, MovingToAnotherStopSilencesPlainSounds) {
    add(AudioTrigger::Click);
    add(AudioTrigger::Autoplay);
    add({{.clickAudio = ClickAudio::Play}});
    add(AudioTrigger::Click).hasAudioPlayer = true;
    for (const bool tours : {true, false}) {
        scene.startInTour = false;
        scene.tourAllowed = tours;
        open();
        for (const int32_t hotspot : {0, 2, 3}) {
            director.onHotspotClicked(hotspot);
        }
        EXPECT_EQ(goToStop(0), "abcd");
        EXPECT_EQ(goToStop(1), tours ? "bcd" : "abcd");
    }
}

} // namespace
} // namespace mrd::audio::test
