#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/OpenXr.h"

// Small things that make OpenXR's C interface read like the rest of the program.
namespace quest {

inline constexpr char kApplicationName[] = "Meridel VR";
inline constexpr char kEngineName[] = "Meridel";
inline constexpr XrVersion kXrApiVersion = XR_MAKE_VERSION(1, 0, 65);
inline constexpr XrViewConfigurationType kStereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
inline constexpr uint32_t kEyeCount = 2;
inline constexpr XrPosef kIdentityPose{.orientation = {0, 0, 0, 1}};

/// Indexes whatever there is one of for each hand.
enum Side { kLeftSide, kRightSide, kSideCount };
inline constexpr Side kSides[] = {kLeftSide, kRightSide};

using OwnedInstance = mrd::Owned<XrInstance, mrd::ReleaseWith<xrDestroyInstance>>;
using OwnedSession = mrd::Owned<XrSession, mrd::ReleaseWith<xrDestroySession>>;
using OwnedSpace = mrd::Owned<XrSpace, mrd::ReleaseWith<xrDestroySpace>>;
using OwnedActionSet = mrd::Owned<XrActionSet, mrd::ReleaseWith<xrDestroyActionSet>>;

inline double displayMilliseconds(XrDuration nanoseconds) {
    return double(nanoseconds) / 1e6;
}

constexpr bool hasAll(XrFlags64 flags, XrFlags64 wanted) {
    return (flags & wanted) == wanted;
}

inline constexpr XrSpaceLocationFlags kPoseValid =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;

/// Where `space` is in `base`; none at time 0 and unless position and orientation are both valid.
std::optional<mrd::Pose> locateSpace(XrSpace space, XrSpace base, XrTime time);

/// Fills one of OpenXR's fixed-size name fields, cutting the text to fit.
template <size_t N>
void copyName(char (&field)[N], std::string_view text) {
    field[text.copy(field, N - 1)] = '\0';
}

/// Looks an extension function up by name.
template <class Function>
XrResult fetchFunction(XrInstance instance, const char* name, Function& function) {
    PFN_xrVoidFunction address = nullptr;
    const XrResult result = xrGetInstanceProcAddr(instance, name, &address);
    function = XR_SUCCEEDED(result) ? reinterpret_cast<Function>(address) : nullptr;
    return result;
}

/// The extensions that a runtime offers, and those chosen among them.
struct ExtensionChoice {
    std::vector<XrExtensionProperties> offered;
    std::vector<const char*> enabled;

    bool offers(std::string_view name) const;

    /// Chooses an extension if it is offered, and says whether it was.
    bool enable(const char* name);
};

/// "major.minor.patch"
std::string versionText(XrVersion version);

const char* sessionStateName(XrSessionState state);

/// XR_META_boundary_visibility, which is newer than the headers.
namespace boundary {

inline constexpr char kExtensionName[] = "XR_META_boundary_visibility";
inline constexpr auto kSystemPropertiesType = XrStructureType(1000528000);
inline constexpr auto kChangedEventType = XrStructureType(1000528001);
inline constexpr auto kNotAllowedNow = XrResult(1000528000);

enum class Visibility : int32_t { Unknown = 0, Shown = 1, Hidden = 2 };

struct SystemProperties {
    XrStructureType type = kSystemPropertiesType;
    void* next = nullptr;
    XrBool32 supportsBoundaryVisibility = XR_FALSE;
};

struct ChangedEvent {
    XrStructureType type;
    const void* next;
    Visibility visibility;
};

using RequestFunction = XrResult(XRAPI_PTR*)(XrSession, Visibility);

} // namespace boundary

/// XR_EXT_hand_tracking_data_source, which is newer than the headers too.
namespace handSource {

inline constexpr char kExtensionName[] = "XR_EXT_hand_tracking_data_source";

enum class Source : int32_t { Unobstructed = 1, Controller = 2 };

struct Request {
    XrStructureType type = XrStructureType(1000428000);
    const void* next = nullptr;
    uint32_t sourceCount = 0;
    Source* sources = nullptr;
};

} // namespace handSource
} // namespace quest
