/*
 * Runs the output against a scripted sound system instead of real hardware. A Story lists the
 * devices to be found at each open and counts opens and closes. The output works on a thread of
 * its own, so the tests wait for a number of opens before they judge the log and the counts.
 */
#include "audio/DeviceOutput.h"

#include <gmock/gmock.h>

#include <atomic>
#include <deque>

#include "audio/Mixer.h"
#include "support/LogCapture.h"

namespace mrd::audio {
namespace {

constexpr auto kDeviceBusy = static_cast<int32_t>(0x8889000A);

struct Device {
    SoundSystem::Opened opened;
    bool unplugged = false; ///< fails at the first pump
    std::string nextDefault;
};

/// What the output finds at each open; the last device stays.
struct Story {
    std::deque<Device> devices;
    // Atomic, since the output's thread counts while the test reads and waits.
    std::atomic<int> opens = 0, closes = 0;

    void awaitOpens(int count) const {
        // wait returns at once if the count has already moved on from `seen`, so an open between
        // the check and the wait isn't missed.
        for (int seen = opens; seen < count; seen = opens) {
            opens.wait(seen);
        }
    }
};

class FakeSystem final : public SoundSystem {
public:
    explicit FakeSystem(Story& story) : story_(story) {}

    Opened open() override {
        device_ = story_.devices.front();
        if (story_.devices.size() > 1) story_.devices.pop_front();
        // Counted only after the script has moved on, so a woken test finds this open's device
        // already taken.
        ++story_.opens;
        story_.opens.notify_all();
        return device_.opened;
    }

    bool pump(Mixer&) override {
        // Gives the output's loop the pace of a device; it would spin otherwise.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !device_.unplugged;
    }

    std::string defaultDeviceId() override { return device_.nextDefault; }
    void close() override { ++story_.closes; }

private:
    Story& story_;
    Device device_;
};

class DeviceOutputTest : public testing::Test {
protected:
    size_t timesLogged(std::string_view line) const {
        const std::string text = log.text();
        size_t count = 0;
        for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    }

    mrd::test::LogCapture log;
    Story story;
    Mixer mixer;
    std::string error;
    // Declared last and so destroyed first: its thread uses the story and the mixer above.
    DeviceOutput output{
        [this](std::stop_token, std::string*) { return std::make_unique<FakeSystem>(story); }};
};

TEST_F(DeviceOutputTest, KeepsLookingForADeviceAndWarnsOncePerFailingOne) {
    const Device busy{.opened = {.failure = kDeviceBusy, .deviceId = "busy"}};
    // The first failure is handed back by start and isn't logged. The busy device fails twice but
    // is logged once, so both counts of "no sound output" below find the same line.
    story.devices = {{.opened = {.failure = -1}}, busy, busy, {.opened = {0, "good", 1920}}};
    EXPECT_FALSE(output.start(&mixer, &error));
    EXPECT_EQ(error, "no sound output (0xffffffff)");
    story.awaitOpens(4);
    output.stop();
    EXPECT_EQ(timesLogged("Audio: no sound output"), 1u);
    EXPECT_EQ(timesLogged("Audio: no sound output (0x8889000a)"), 1u);
    EXPECT_EQ(timesLogged("Audio: playing on the default output (1920 frames of buffer)"), 1u);
    // An open that failed is closed as well.
    EXPECT_EQ(story.closes, 4);
}

TEST_F(DeviceOutputTest, FollowsTheDefaultDeviceAndReopensOneThatFails) {
    // The speakers report another default than the device that was opened, so the output moves on.
    // The headset then fails at its first pump, which leads to the third open.
    story.devices = {{.opened = {0, "speakers"}, .nextDefault = "headset"},
                     {.opened = {0, "headset"}, .unplugged = true},
                     {.opened = {0, "speakers"}}};
    EXPECT_TRUE(output.start(&mixer, &error));
    story.awaitOpens(3);
    EXPECT_EQ(timesLogged("Audio: the default output changed; moving to it"), 1u);

    // A start while running first closes the open device, the third close, and then opens the last
    // one of the story again. Of the two stops only the first has something to close.
    EXPECT_TRUE(output.start(&mixer, &error));
    EXPECT_EQ(story.closes, 3);
    output.stop();
    output.stop();
    EXPECT_EQ(story.closes, 4);
}

TEST_F(DeviceOutputTest, SaysWhyItHasNoSoundService) {
    DeviceOutput absent([](std::stop_token, std::string* reason) {
        *reason = "unavailable";
        return nullptr;
    });
    EXPECT_FALSE(absent.start(&mixer, &error));
    EXPECT_EQ(error, "unavailable");

    // This factory returns only when asked to stop. So start has to give up by itself, and the
    // request to stop lets the thread end.
    DeviceOutput hung([](std::stop_token stop, std::string*) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(SoundSystem::kLongestWait);
        }
        return nullptr;
    });
    EXPECT_FALSE(hung.start(&mixer, &error));
    EXPECT_EQ(error, "the sound device didn't answer");
}

} // namespace
} // namespace mrd::audio
