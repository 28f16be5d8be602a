/*
 * Turns raw OpenXR values into optional poses, extension choices and readable text; the functions
 * keep no state apart from the list that ExtensionChoice fills.
 */
#include "app/Xr.h"

#include "base/Text.h"

namespace quest {

std::optional<mrd::Pose> locateSpace(XrSpace space, XrSpace base, XrTime time) {
    XrSpaceLocation location{.type = XR_TYPE_SPACE_LOCATION};
    if (time == 0 || XR_FAILED(xrLocateSpace(space, base, time, &location))) return std::nullopt;
    // The call can succeed without a usable pose, as when tracking is lost, so both validity bits
    // are checked before the pose is read.
    if (!hasAll(location.locationFlags, kPoseValid)) return std::nullopt;
    return toPose(location.pose);
}

bool ExtensionChoice::offers(std::string_view name) const {
    return std::ranges::any_of(offered, [&](const auto& one) { return name == one.extensionName; });
}

bool ExtensionChoice::enable(const char* name) {
    if (!offers(name)) return false;
    // Stores the pointer and not the text, so `name` must outlive `enabled`. A second call with
    // the same name adds it again.
    enabled.push_back(name);
    return true;
}

std::string versionText(XrVersion version) {
    return mrd::format("%u.%u.%u", XR_VERSION_MAJOR(version), XR_VERSION_MINOR(version),
                       XR_VERSION_PATCH(version));
}

const char* sessionStateName(XrSessionState state) {
    switch (state) {
        case XR_SESSION_STATE_IDLE: return "IDLE";
        case XR_SESSION_STATE_READY: return "READY";
        case XR_SESSION_STATE_SYNCHRONIZED: return "SYNCHRONIZED";
        case XR_SESSION_STATE_VISIBLE: return "VISIBLE";
        case XR_SESSION_STATE_FOCUSED: return "FOCUSED";
        case XR_SESSION_STATE_STOPPING: return "STOPPING";
        case XR_SESSION_STATE_LOSS_PENDING: return "LOSS_PENDING";
        case XR_SESSION_STATE_EXITING: return "EXITING";
        // Also takes values that extensions or newer runtimes may add.
        default: return "UNKNOWN";
    }
}

} // namespace quest
