#pragma once

#include <vulkan/vulkan.h>

#define XR_NO_PROTOTYPES
#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <bit>

#include "base/Pose.h"

namespace headset {

// bit_cast checks only that the sizes match and both types are trivially copyable. Reordered
// members would still compile, so mrd::Pose must keep XrPosef's layout: orientation, then
// position.
inline XrPosef toXr(const mrd::Pose& pose) {
    return std::bit_cast<XrPosef>(pose);
}

inline mrd::Pose fromXr(const XrPosef& pose) {
    return std::bit_cast<mrd::Pose>(pose);
}

/// The first record of a type in the chain behind `head`, or null.
template <class Record>
Record* findChained(const void* head, XrStructureType type) {
    // The search starts behind `head`, whose own type is never compared.
    auto* link = static_cast<const XrBaseOutStructure*>(head)->next;
    while (link && link->type != type) {
        link = link->next;
    }
    return reinterpret_cast<Record*>(link);
}

// XR_META_boundary_visibility is newer than the installed headers.
inline constexpr char kBoundaryExtension[] = "XR_META_boundary_visibility";
inline constexpr auto kBoundaryPropertiesType = XrStructureType(1000528000);
inline constexpr auto kBoundaryEventType = XrStructureType(1000528001);

// `type` and `next` must stay first, as findChained walks records through XrBaseOutStructure.
struct BoundaryProperties {
    XrStructureType type;
    void* next;
    XrBool32 supportsBoundaryVisibility;
};

struct BoundaryEvent {
    XrStructureType type;
    const void* next;
    int32_t visibility;
};

// So is XR_EXT_hand_tracking_data_source.
inline constexpr char kHandSourceExtension[] = "XR_EXT_hand_tracking_data_source";
inline constexpr auto kHandSourceInfoType = XrStructureType(1000428000);
inline constexpr int32_t kControllerHandSource = 2;

struct HandSourceInfo {
    XrStructureType type;
    const void* next;
    uint32_t requestedDataSourceCount;
    int32_t* requestedDataSources;
};

} // namespace headset
