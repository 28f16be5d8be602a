// Reference spaces, and locating spaces and views.

#include "headset/Functions.h"

namespace headset {
namespace {

// In metres; the second number is the depth along z, not a height.
constexpr XrExtent2Df kStageBounds{3, 2};

XrResult xrEnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                    XrReferenceSpaceType* types) {
    live<Session>(session);
    return enumerate(device().spaces, capacity, count, types);
}

void requireOffered(XrReferenceSpaceType type) {
    require(contains(device().spaces, type), XR_ERROR_REFERENCE_SPACE_UNSUPPORTED,
            "the reference space is not offered");
}

XrResult xrCreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info,
                                XrSpace* handle) {
    requireOffered(given(info, XR_TYPE_REFERENCE_SPACE_CREATE_INFO).referenceSpaceType);
    auto space = std::make_unique<Space>();
    space->reference = info->referenceSpaceType;
    // The offset is checked once, here, so that locate can compose with it unchecked each time.
    space->offset = validPose(info->poseInReferenceSpace);
    given(handle) = runtime().add(std::move(space), live<Session>(session).id);
    return XR_SUCCESS;
}

XrResult xrGetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type,
                                       XrExtent2Df* bounds) {
    live<Session>(session);
    requireOffered(type);
    const bool stage = type == XR_REFERENCE_SPACE_TYPE_STAGE;
    // A space other than the stage gets zero extents and XR_SPACE_BOUNDS_UNAVAILABLE, which OpenXR
    // counts among the successes, so this is no broken rule.
    given(bounds) = stage ? kStageBounds : XrExtent2Df{};
    return stage ? XR_SUCCESS : XR_SPACE_BOUNDS_UNAVAILABLE;
}

XrResult xrLocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location) {
    requireTime(time);
    const Space& located = live<Space>(space);
    const Space& base = live<Space>(baseSpace);
    // Only a space that belongs to an action makes this an input; reference spaces may be located
    // for other times without a finding.
    if (located.action || base.action) checkInputTime("xrLocateSpace", time);
    const Location aim = located.locate(time);
    const Location found = relativeLocation(base.locate(time), aim);
    Session* session = runtime().only<Session>();
    // The aim is kept as it was before it was taken relative to the base, so it doesn't depend on
    // which base space the application chose. One that isn't valid leaves the last valid one in
    // place.
    if (located.action && aim.isValid() && session) session->locatedAims[located.side] = aim.pose;
    if (!located.action && located.reference == XR_REFERENCE_SPACE_TYPE_VIEW && session) {
        session->headLocatedFor = time;
    }
    // The pose is written even where the flags are zero; it is then the held one that
    // relativeLocation carries over.
    given(location, XR_TYPE_SPACE_LOCATION).locationFlags = found.flags;
    location->pose = toXr(found.pose);
    return XR_SUCCESS;
}

XrResult xrLocateViews(XrSession handle, const XrViewLocateInfo* info, XrViewState* state,
                       uint32_t capacity, uint32_t* count, XrView* views) {
    Session& session = live<Session>(handle);
    requireStereo(given(info, XR_TYPE_VIEW_LOCATE_INFO).viewConfigurationType);
    const XrTime time = info->displayTime;
    requireTime(time);
    const Location base = live<Space>(info->space).locate(time);
    std::array<Location, kSides> eyes;
    const Device& d = device();
    for (int side = 0; side < kSides; ++side) {
        // Both eyes have the head's tracking and share one base, so their flags agree, and the
        // first eye's can stand for the whole view state below.
        const Location eye =
            Location::of(d.eye(side, time), d.headTracking, d.held(d.eyeOf(side, d.headHeld)));
        eyes[side] = relativeLocation(base, eye);
    }
    // The view state's bits are the location's.
    given(state, XR_TYPE_VIEW_STATE).viewStateFlags = eyes[0].flags;
    // The items are the side numbers, and the callback turns each into a view. With capacity 0
    // only the count is written, though the view state above is filled in already. Each view must
    // come with its type set.
    const XrResult result =
        enumerate(std::views::iota(0, kSides), capacity, count, views, [&](XrView& view, int side) {
            given(&view, XR_TYPE_VIEW).fov = device().fov[side];
            view.pose = toXr(eyes[side].pose);
        });
    // A call that only asks for the count is not remembered, nor is one without valid poses. What
    // is stored are the device's own eye poses, not those relative to the application's space.
    if (capacity > 0 && eyes[0].isValid()) {
        constexpr size_t kKept = 8; // for an application that locates outside its frames
        // The oldest entry goes before a new one comes: with eight held, the ninth pushes out the
        // first.
        if (session.locatedViews.size() == kKept) session.locatedViews.pop_front();
        session.locatedViews.push_back({time, {device().eye(0, time), device().eye(1, time)}});
    }
    return result;
}

} // namespace

void checkInputTime(const char* call, XrTime time) {
    const Session* session = runtime().only<Session>();
    // There is nothing to compare with before the first frame is begun, when the time is still 0.
    // A mismatch is only reported; the call that located the input goes on and succeeds or fails
    // by its own rules.
    if (!session || session->lastBegunTime == 0 || time == session->lastBegunTime) return;
    runtime().report(
        "finding",
        Record().add("text", mrd::format("%s: an input was located for time %lld, not for the "
                                         "display time of the frame begun last, %lld",
                                         call, static_cast<long long>(time),
                                         static_cast<long long>(session->lastBegunTime))));
}

Location relativeLocation(const Location& base, const Location& pose) {
    constexpr XrSpaceLocationFlags kOrientation = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
    // Without the base's orientation no direction can be told from it, so nothing is valid.
    // Otherwise a part must be valid on both sides: a base with orientation and position and a
    // pose with orientation alone give orientation alone.
    const XrSpaceLocationFlags flags = base.flags & kOrientation ? base.flags & pose.flags : 0;
    // The parts that aren't valid are carried over as they were held, seen from the base, so
    // that an estimate stays an estimate; as zeros they stay zeros.
    const mrd::Pose relative = relativeTo(base.pose, pose.pose);
    return Location::of(relative, flags, device().held(relative));
}

// Gives the space's pose in the device's own frame, not relative to another space; callers pass
// two such results to relativeLocation.
Location Space::locate(XrTime time) const {
    const Device& d = device();
    if (action) {
        const Action* source = runtime().find<Action>(action);
        const Controller& controller = d.controllers[side];
        // An action that was destroyed is no longer found, as ids aren't used again. The space
        // then gives an empty location, just as for an inactive action, and the call doesn't fail.
        if (!source || !source->states[side].active) return {};
        const mrd::Pose held = d.held(compose(controller.held, offset));
        // With no aim the flags are zero, but the held pose still goes along as the estimate.
        if (!controller.aim) return Location::of({}, 0, held);
        return Location::of(compose(controller.motion.at(*controller.aim, time), offset),
                            controller.tracking, held);
    }
    // The view space follows the head as it is at the time asked for, so its validity is that of
    // the head's tracking.
    if (reference == XR_REFERENCE_SPACE_TYPE_VIEW) {
        return Location::of(compose(d.headAt(time), offset), d.headTracking,
                            d.held(compose(d.headHeld, offset)));
    }
    // The other reference spaces don't depend on tracking, so they are valid throughout and need
    // no held pose.
    return Location::of(compose(d.origin(reference, time), offset), kFullyTracked);
}

// Reference and action spaces are both of type Space, so one xrDestroySpace serves them both.
Functions spaceFunctions() {
    return {HEADSET_OFFER(xrEnumerateReferenceSpaces),
            HEADSET_OFFER(xrCreateReferenceSpace),
            HEADSET_OFFER(xrGetReferenceSpaceBoundsRect),
            HEADSET_OFFER(xrLocateSpace),
            HEADSET_OFFER(xrLocateViews),
            offer<"xrDestroySpace", destroyHandle<Space>>()};
}

} // namespace headset
