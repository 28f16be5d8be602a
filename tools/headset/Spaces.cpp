// Reference spaces, and locating spaces and views.

#include "headset/Functions.h"

namespace headset {
namespace {

/// Where a seated user's head was when the runtime started.
constexpr mrd::Pose kLocalOrigin{.position = {0, 1.6f, 0}};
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
    space->offset = validPose(info->poseInReferenceSpace);
    given(handle) = runtime().add(std::move(space), live<Session>(session).id);
    return XR_SUCCESS;
}

XrResult xrGetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type,
                                       XrExtent2Df* bounds) {
    live<Session>(session);
    requireOffered(type);
    const bool stage = type == XR_REFERENCE_SPACE_TYPE_STAGE;
    given(bounds) = stage ? kStageBounds : XrExtent2Df{};
    return stage ? XR_SUCCESS : XR_SPACE_BOUNDS_UNAVAILABLE;
}

XrResult xrLocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location) {
    requireTime(time);
    const auto pose = live<Space>(space).locate(), base = live<Space>(baseSpace).locate();
    given(location, XR_TYPE_SPACE_LOCATION).locationFlags = pose && base ? kFullyTracked : 0;
    // Zeros are no pose, so an application that ignores the flags is caught when it uses them.
    location->pose = pose && base ? toXr(relativeTo(*base, *pose)) : XrPosef{};
    return XR_SUCCESS;
}

XrResult xrLocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* state,
                       uint32_t capacity, uint32_t* count, XrView* views) {
    live<Session>(session);
    requireStereo(given(info, XR_TYPE_VIEW_LOCATE_INFO).viewConfigurationType);
    requireTime(info->displayTime);
    const auto base = live<Space>(info->space).locate();
    const bool tracked = base && device().headTracked;
    given(state, XR_TYPE_VIEW_STATE).viewStateFlags = tracked ? kFullyTracked : 0;
    return enumerate(
        std::views::iota(0, kSides), capacity, count, views, [&](XrView& view, int side) {
            given(&view, XR_TYPE_VIEW).fov = device().fov[side];
            view.pose = tracked ? toXr(relativeTo(*base, device().eye(side))) : XrPosef{};
        });
}

} // namespace

std::optional<mrd::Pose> Space::locate() const {
    std::optional<mrd::Pose> origin;
    if (action) {
        const Action* source = runtime().find<Action>(action);
        if (source && source->states[side].active) origin = device().controllers[side].aim;
    } else if (reference == XR_REFERENCE_SPACE_TYPE_VIEW) {
        if (device().headTracked) origin = device().head;
    } else {
        origin = reference == XR_REFERENCE_SPACE_TYPE_LOCAL ? kLocalOrigin : mrd::Pose{};
    }
    if (!origin) return std::nullopt;
    return compose(*origin, offset);
}

Functions spaceFunctions() {
    return {HEADSET_OFFER(xrEnumerateReferenceSpaces),
            HEADSET_OFFER(xrCreateReferenceSpace),
            HEADSET_OFFER(xrGetReferenceSpaceBoundsRect),
            HEADSET_OFFER(xrLocateSpace),
            HEADSET_OFFER(xrLocateViews),
            offer<"xrDestroySpace", destroyHandle<Space>>()};
}

} // namespace headset
