#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "headset/Compositor.h"
#include "headset/Device.h"
#include "headset/ImageRing.h"
#include "headset/Record.h"

// What stands behind OpenXR's handles.
namespace headset {

struct Object {
    virtual ~Object() = default;

    /// What to call the object if it is left to go with its parent; null where that is usual.
    virtual const char* leakName() const { return nullptr; }

    uint64_t id = 0, parent = 0;
};

struct Binding {
    uint64_t action;
    int side;
    std::string input; ///< the path below the hand's
};

struct Instance : Object {
    using Handle = XrInstance;

    std::vector<std::string> extensions;
    std::vector<std::string> paths;                       ///< XrPath n is paths[n - 1]
    std::map<std::string, std::vector<Binding>> bindings; ///< by interaction profile
    bool requirementsRead = false;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    bool pausedThisTurn = false;
};

struct Session : Object {
    using Handle = XrSession;
    const char* leakName() const override { return "the session"; }

    Gpu gpu;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    bool running = false;
    bool synchronized = false; ///< a frame has ended since the session began
    bool actionsAttached = false;

    XrTime predictedTime = 1'000'000'000;
    bool frameWaited = false;
    std::optional<XrTime> begunFrame;
    XrTime lastBegunTime = 0; ///< the display time of the frame begun last, kept after its end
    uint64_t frames = 0;
    std::optional<Record> lastFrame;

    /// The headset's clock as a display time is `clockStart` on from the clock's reading.
    std::optional<XrTime> clockStart;
    /// The clock when the last wait was due to return, or returned if that was sooner.
    XrDuration frameStarted = 0;
    bool paced = false; ///< a wait of this run of the session has set the pace
    /// The frame waited for, or begun, may not be drawn: its wait said not to render.
    bool renderWithheld = false;

    /// The eyes' poses in the stage that xrLocateViews gave since the last frame ended.
    struct LocatedViews {
        XrTime time;
        std::array<mrd::Pose, kSides> eyes;
    };
    std::deque<LocatedViews> locatedViews;

    /// Where the controllers truly were, in the stage, at the time that their aims were located
    /// for the frame; by side.
    std::map<int, mrd::Pose> locatedAims;

    /// The time that the head (a view space) was last located for. Hands read from their joints
    /// aim from the head, so the head that goes with them must be of their time.
    std::optional<XrTime> headLocatedFor;

    /// Made with the session and gone with it, as the application's device must outlive both.
    std::unique_ptr<Compositor> compositor;
};

struct Space : Object {
    using Handle = XrSpace;
    const char* leakName() const override { return action ? nullptr : "a reference space"; }

    XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_STAGE;
    uint64_t action = 0; ///< not 0 for an action space, which follows the controller of `side`
    int side = 0;
    mrd::Pose offset;

    /// The space's pose in the stage at a display time.
    Location locate(XrTime time) const;
};

struct Swapchain : Object {
    using Handle = XrSwapchain;
    const char* leakName() const override { return "a swapchain"; }

    XrSwapchainCreateInfo info{};
    std::unique_ptr<ImageRing> images;

    // One image at a time is acquired, waited for and released; the counters keep the order.
    uint64_t acquired = 0, waited = 0, released = 0;
    uint32_t held = 0;             ///< the image acquired last
    std::optional<uint32_t> shown; ///< the image released last, which the compositor holds
    bool shuffled = false;
    uint32_t first = 0;
    std::minstd_rand dice;
    bool projected = false; ///< a projection layer has shown it

    /// The image that the next acquisition gets.
    uint32_t nextImage();

    Record describe() const;
};

struct ActionSet : Object {
    using Handle = XrActionSet;
    const char* leakName() const override { return "an action set"; }

    bool attached = false;
};

struct ActionState {
    bool active = false, changed = false;
    XrVector2f value{};
    XrTime changeTime = 0;
};

struct Action : Object {
    using Handle = XrAction;

    std::string name, localizedName;
    XrActionType type = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::vector<XrPath> subactions;
    std::array<ActionState, kSides + 1> states; ///< each hand's, then that of both together
};

struct HandTracker : Object {
    using Handle = XrHandTrackerEXT;
    const char* leakName() const override { return "a hand tracker"; }

    int side = 0;
    bool followsController = true; ///< it also reports a hand that holds a controller
};

struct FoveationProfile : Object {
    using Handle = XrFoveationProfileFB;
    const char* leakName() const override { return "a foveation profile"; }

    XrFoveationLevelFB level = XR_FOVEATION_LEVEL_NONE_FB;
};

/// `inner`, given in the frame of `outer`, in the frame that `outer` is given in.
inline mrd::Pose compose(const mrd::Pose& outer, const mrd::Pose& inner) {
    return {outer.orientation * inner.orientation,
            outer.position + mrd::rotate(outer.orientation, inner.position)};
}

/// `pose` as seen from `base`.
inline mrd::Pose relativeTo(const mrd::Pose& base, const mrd::Pose& pose) {
    const mrd::Quat back = mrd::conjugate(base.orientation);
    return {back * pose.orientation, mrd::rotate(back, pose.position - base.position)};
}

/// The same, valid where both are.
Location relativeLocation(const Location& base, const Location& pose);

/// Reports an input located for another time than the one that an application's input is read
/// for: the display time of the frame begun last, which is all that it knows before it waits.
void checkInputTime(const char* call, XrTime time);

} // namespace headset
