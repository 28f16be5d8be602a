// The driver's commands: a name, then words and numbers. tools/harness/headset.py sends them.

#include <iterator>
#include <sstream>

#include "headset/Process.h"
#include "headset/Runtime.h"
#include "support/Handles.h"
#include "support/PeakMemory.h"

namespace headset {
namespace {

using Words = std::istringstream;

// Reads the next word as a Value. It starts zeroed because a read at the end of the line stores
// nothing, so a missing number comes out as 0.
template <class Value>
Value next(Words& words) {
    Value value{};
    words >> value;
    return value;
}

// Replaces the whole list, reading until the line ends or a word doesn't parse: "formats 43 37"
// leaves just those two, and "formats" alone empties the list.
template <class Value>
void readAll(Words& words, std::vector<Value>& values) {
    values.assign(std::istream_iterator<Value>(words), {});
}

/// The pose that comes next, if the line goes on.
std::optional<mrd::Pose> nextPose(Words& words) {
    mrd::Pose pose;
    // Pose holds its orientation first, while a command gives the position first and then the
    // quaternion as x, y, z, w.
    auto& [q, p] = pose;
    // With fewer than seven numbers left the stream fails and stays failed, so later reads from
    // the same line find nothing either.
    if (words >> p.x >> p.y >> p.z >> q.x >> q.y >> q.z >> q.w) return pose;
    return std::nullopt;
}

// After the sizes and the eye distance come four angles for the left eye, then four for the right.
// A missing word leaves its field as it was, since a read at the end of the line stores nothing.
void setDisplay(Words& words) {
    Device& d = device();
    words >> d.viewCount >> d.eyeSize.width >> d.eyeSize.height >> d.maxEyeSize.width >>
        d.maxEyeSize.height >> d.eyeDistance;
    for (XrFovf& fov : d.fov) {
        words >> fov.angleLeft >> fov.angleRight >> fov.angleUp >> fov.angleDown;
    }
}

void setFault(Words& words) {
    // The entry is made when a call is first named and overwritten after that. "fail xrEndFrame -2
    // 3 1" lets the call work three times, fail once with -2 and then work again.
    Fault& fault = device().faults[next<std::string>(words)];
    words >> fault.result >> fault.after >> fault.times;
}

/// The display time of the frame that the application was given last.
XrTime lastDisplayTime() {
    const Session* session = runtime().only<Session>();
    return session ? session->predictedTime : 0;
}

/// What a pose was last answered as, which its untracked parts keep from now on.
mrd::Pose lastAnswered(const mrd::Pose& pose, XrSpaceLocationFlags flags, const mrd::Pose& held) {
    // Valid parts come from the pose and the others from what was held. With only the orientation
    // valid, the result has the new orientation and the old position, so a second loss doesn't
    // pick up the true position.
    return Location::of(pose, flags, held).pose;
}

// Has to run before the aim or the tracking flags change, as it works out the held pose from their
// present values. Without an aim there is nothing newer to hold, and the earlier pose stays.
void holdController(Controller& controller) {
    if (controller.aim) {
        controller.held = lastAnswered(controller.motion.at(*controller.aim, lastDisplayTime()),
                                       controller.tracking, controller.held);
    }
}

void setController(Words& words) {
    Controller& controller = device().controllers.at(next<int>(words));
    holdController(controller);
    words >> controller.connected;
    // A line that ends after the connected word clears the aim: "controller 1 1" leaves the right
    // controller connected but untracked.
    controller.aim = nextPose(words);
}

void planLoss(Words& words) {
    const auto kind = next<std::string>(words);
    // Checked before anything is stored, so an unknown kind neither replaces the present plan nor
    // loses anything.
    require(kind == "session" || kind == "instance", XR_ERROR_RUNTIME_FAILURE, "no such loss");
    LossPlan plan{.loss = kind == "session" ? Loss::Session : Loss::Instance};
    // The call's name decides between a plan and a loss at once. "lose session xrEndFrame 2" lets
    // two calls work and begins the loss at the third; onPanel stays false when it is left out.
    if (words >> plan.call) {
        words >> plan.after >> plan.onPanel;
        device().lossPlan = plan;
    } else {
        runtime().lose(plan.loss);
    }
}

void setControllerTracking(Words& words) {
    Controller& controller = device().controllers.at(next<int>(words));
    // The pose is held under the old flags. Going from 15, fully tracked, to 5, the orientation
    // alone, keeps the position that was last answered.
    holdController(controller);
    words >> controller.tracking;
}

void setHeadTracking(Words& words) {
    Device& d = device();
    // headAt() includes the sway, so the head is held where the last frame had it and not at its
    // resting pose.
    d.headHeld = lastAnswered(d.headAt(lastDisplayTime()), d.headTracking, d.headHeld);
    words >> d.headTracking;
}

// The display time is divided by the seconds, so they must not be 0 once metres or degrees is set.
// With 4 seconds and a phase of 0.25, a display time of 1 s is 0.25 + 0.25 = 0.5 turns into the
// sway.
void setMotion(Words& words, Motion& motion) {
    words >> motion.metres >> motion.degrees >> motion.seconds >> motion.phase;
}

void setInput(Words& words) {
    Controller& controller = device().controllers.at(next<int>(words));
    // An input named for the first time starts at zeros. One with a single value gives x alone,
    // and y keeps what it had.
    XrVector2f& value = controller.inputs[next<std::string>(words)];
    words >> value.x >> value.y;
}

// Replaces a side's hand. The new one is built apart from the old, because the poses to hold are
// worked out from the old one and its controller's motion.
void setHand(Words& words) {
    const int side = next<int>(words);
    std::optional<Hand>& tracked = device().hands.at(side);
    Hand hand;
    // A hand that comes into sight has no joint known before.
    hand.heldJoints.fill(Location::kZeros);
    if (tracked) {
        for (int joint = 0; joint < XR_HAND_JOINT_COUNT_EXT; ++joint) {
            // Device::joint() reads the hand that is still stored for this side, so this must come
            // before the reset below.
            hand.heldJoints[joint] =
                lastAnswered(device().joint(side, joint, lastDisplayTime()),
                             tracked->jointTracking[joint], tracked->heldJoints[joint]);
        }
        // The aim sways with the controller of the same side, so it is held as moved. An aim that
        // wasn't valid passes on the pose held before it.
        hand.heldAim = tracked->aimValid()
                           ? device().controllers[side].motion.at(tracked->aim, lastDisplayTime())
                           : tracked->heldAim;
    }
    tracked.reset();
    // "hand 0" with nothing after it ends here, with the left hand lost.
    if (!(words >> hand.aimStatus >> hand.indexPinch >> hand.middlePinch)) return;
    // value() throws if the line ends within a pose. The hand is stored only at the end, so a
    // half-read one is never tracked.
    hand.aim = nextPose(words).value();
    for (mrd::Pose& joint : hand.joints) {
        joint = nextPose(words).value();
    }
    for (XrSpaceLocationFlags& flags : hand.jointTracking) {
        // Flags may be left out: once the line ends, each joint still to come counts as fully
        // tracked. A single 0 after the poses loses the first joint and leaves the other 25
        // tracked.
        if (!(words >> flags)) flags = kFullyTracked;
    }
    tracked = hand;
}

void postEvent(Words& words) {
    const auto kind = next<std::string>(words);
    const Session* session = runtime().only<Session>();
    // What concerns a session can't be told before there is one.
    require(session || (kind != "recentre" && kind != "profile-changed"), XR_ERROR_RUNTIME_FAILURE,
            "there is no session to tell");
    if (kind == "instance-loss") {
        device().post(XrEventDataInstanceLossPending{XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING});
    } else if (kind == "events-lost") {
        device().post(XrEventDataEventsLost{.type = XR_TYPE_EVENT_DATA_EVENTS_LOST,
                                            .lostEventCount = next<uint32_t>(words)});
    } else if (kind == "recentre") {
        // The space moves to its new origin from the next frame on; one of the present frame
        // still has the old.
        const auto space = XrReferenceSpaceType(next<int>(words));
        // Device::origin() takes the last entry that starts no later than the time asked for. With
        // a predicted time of 1000 the new origin holds from 1001, and a pose located for 1000
        // still uses the old one.
        const XrTime changeTime = session->predictedTime + 1;
        if (const std::optional<mrd::Pose> origin = nextPose(words)) {
            device().origins[space].emplace_back(changeTime, *origin);
        }
        // Compares the origins just before and at the change, so the new one has to be in the list
        // by now. Without a pose on the line this command moves nothing, but the event is still
        // sent.
        device().post(XrEventDataReferenceSpaceChangePending{
            .type = XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING,
            .session = reinterpret_cast<XrSession>(session->id),
            .referenceSpaceType = space,
            .changeTime = changeTime,
            .poseValid = XR_TRUE,
            .poseInPreviousSpace = toXr(relativeTo(device().origin(space, changeTime - 1),
                                                   device().origin(space, changeTime)))});
    } else if (kind == "profile-changed") {
        device().post(XrEventDataInteractionProfileChanged{
            .type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED,
            .session = reinterpret_cast<XrSession>(session->id)});
    } else if (kind == "performance") {
        // Braced initialisers are evaluated in order, which is what makes the four words fall to
        // the domain, the subdomain and the two levels in turn.
        device().post(XrEventDataPerfSettingsEXT{
            .type = XR_TYPE_EVENT_DATA_PERF_SETTINGS_EXT,
            .domain = XrPerfSettingsDomainEXT(next<int>(words)),
            .subDomain = XrPerfSettingsSubDomainEXT(next<int>(words)),
            .fromLevel = XrPerfSettingsNotificationLevelEXT(next<int>(words)),
            .toLevel = XrPerfSettingsNotificationLevelEXT(next<int>(words))});
    } else {
        require(kind == "boundary", XR_ERROR_RUNTIME_FAILURE, "no such event");
        device().post(BoundaryEvent{.type = kBoundaryEventType, .visibility = next<int>(words)});
    }
}

/// Answers with one array layer of the image that a swapchain was last given, as the compositor
/// took it at its release.
void sendImage(Words& words) {
    const Swapchain* swapchain = runtime().find<Swapchain>(next<uint64_t>(words));
    require(swapchain && swapchain->shown, XR_ERROR_RUNTIME_FAILURE, "no such image");
    const uint32_t layer = next<uint32_t>(words);
    require(layer < swapchain->info.arraySize, XR_ERROR_RUNTIME_FAILURE, "no such layer");
    const std::string pixels = swapchain->images->readReleased(layer);
    // The record goes first and tells how many raw bytes follow it on the link.
    runtime().report("answer", Record().add("bytes", pixels.size()));
    runtime().link.send(pixels);
}

void sendCalls(Words&) {
    Record calls;
    for (const auto& [name, count] : runtime().calls) {
        calls.add(name, count);
    }
    runtime().report("answer", Record().add("calls", calls));
}

void sendHandles(Words&) {
    runtime().report("answer", Record().add("handles", mrd::test::openHandles()));
}

void sendHoldings(Words&) {
    const auto record = [](const mrd::test::Holdings& held) {
        Record kinds;
        for (const auto& [kind, count] : held) {
            kinds.add(kind, count);
        }
        return kinds;
    };
    // Measured before the lists below are built, so that their own blocks aren't counted.
    const mrd::test::HeapBytes heap = mrd::test::heapBytes();
    Record largeBlocks;
    // Keyed by block size, with the number of blocks of that size as the value.
    for (const auto& [bytes, count] : heap.largeBlocks) {
        largeBlocks.add(std::to_string(bytes), count);
    }
    std::vector<Record> images;
    for (const Swapchain* swapchain : runtime().all<Swapchain>()) {
        for (const auto& [at, bytes] : swapchain->images->hostMemory()) {
            images.push_back(Record().add("at", uint64_t(uintptr_t(at))).add("bytes", bytes));
        }
    }
    runtime().report("answer", Record()
                                   .add("handles", record(mrd::test::heldHandles()))
                                   .add("threads", record(mrd::test::heldThreads()))
                                   .add("heap", Record()
                                                    .add("in use", heap.inUse)
                                                    .add("free", heap.free)
                                                    .add("large blocks", largeBlocks))
                                   .add("images", images));
}

void sendPeakMemory(Words&) {
    runtime().report("answer", Record().add("peak", mrd::test::peakResidentBytes()));
}

// The first read starts the clock and answers 0. Time is counted from the runtime's next return to
// the application, so a stretch is measured as the difference between two answers.
void sendApplicationTime(Words&) {
    runtime().report("answer", Record().add("nanoseconds", Runtime::applicationClock.read()));
}

void sendSwapchains(Words&) {
    std::vector<Record> list;
    for (const Swapchain* swapchain : runtime().all<Swapchain>()) {
        list.push_back(swapchain->describe());
    }
    runtime().report("answer", Record().add("swapchains", list));
}

// Searched from the top by obey(), so a name must appear once: a second entry of the same name
// would not be reached. Handlers get the stream just after the name.
const std::pair<std::string_view, void (*)(Words&)> kCommands[] = {
    {"extensions", [](Words& words) { readAll(words, device().extensions); }},
    {"withhold", [](Words& words) { readAll(words, device().withheldFunctions); }},
    {"refuse", [](Words& words) { readAll(words, device().refusedSwapchains); }},
    {"formats", [](Words& words) { readAll(words, device().formats); }},
    {"spaces", [](Words& words) { readAll(words, device().spaces); }},
    {"blend-modes", [](Words& words) { readAll(words, device().blendModes); }},
    {"rates", [](Words& words) { readAll(words, device().refreshRates); }},
    {"rate", [](Words& words) { device().setRefreshRate(next<float>(words)); }},
    {"pace", [](Words& words) { words >> device().periodsPerFrame; }},
    {"stall", [](Words& words) { words >> device().stalledPeriods; }},
    {"goal", [](Words& words) { device().goal = XrSessionState(next<int>(words)); }},
    {"head", [](Words& words) { device().head = nextPose(words).value(); }},
    {"head-tracking", setHeadTracking},
    {"head-motion", [](Words& words) { setMotion(words, device().headMotion); }},
    {"untracked", [](Words& words) { words >> device().untrackedAsZeros; }},
    {"unfocused-hands", [](Words& words) { words >> device().handsUnfocused; }},
    {"eye-distance", [](Words& words) { words >> device().eyeDistance; }},
    {"eye-cant", [](Words& words) { words >> device().eyeCant; }},
    {"controller-tracking", setControllerTracking},
    {"controller-motion",
     [](Words& words) { setMotion(words, device().controllers.at(next<int>(words)).motion); }},
    {"images",
     [](Words& words) {
         ImageOrder& order = device().images;
         // Unshuffled, the images go in turn from seed % count: "images 3 0 4" starts at image 1.
         words >> order.count >> order.shuffled >> order.seed;
     }},
    {"withhold-render", [](Words& words) { words >> device().withheldFrames; }},
    {"scripted-times", [](Words& words) { words >> device().scriptedTimes; }},
    {"profile", [](Words& words) { words >> device().profile; }},
    {"close-console", [](Words&) { closeConsole(); }},
    {"display", setDisplay},
    {"fail", setFault},
    {"lose", planLoss},
    {"controller", setController},
    {"input", setInput},
    {"hand", setHand},
    {"event", postEvent},
    {"image", sendImage},
    {"calls", sendCalls},
    {"handles", sendHandles},
    {"holdings", sendHoldings},
    {"peak-memory", sendPeakMemory},
    {"application-time", sendApplicationTime},
    {"swapchains", sendSwapchains},
};

} // namespace

// Runs one line. A broken rule becomes a finding that quotes the line, and the caller carries on;
// other exceptions pass through.
void obey(const std::string& line) {
    Words words(line);
    const auto name = next<std::string>(words);
    try {
        const auto command =
            std::ranges::find_if(kCommands, [&](const auto& entry) { return entry.first == name; });
        require(command != std::end(kCommands), XR_ERROR_RUNTIME_FAILURE, "no such command");
        command->second(words);
    } catch (const BrokenRule& rule) {
        runtime().report("finding", Record().add("text", line + ": " + rule.reason));
    }
}

} // namespace headset
