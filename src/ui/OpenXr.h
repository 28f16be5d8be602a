#pragma once

#include <vulkan/vulkan.h>

#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <bit>
#include <vector>

#include "base/Owned.h"
#include "base/Pose.h"

// OpenXR with its Vulkan binding, and what the panels and the application both need of it.
namespace quest {

using OwnedSwapchain = mrd::Owned<XrSwapchain, mrd::ReleaseWith<xrDestroySwapchain>>;

inline mrd::Pose toPose(const XrPosef& pose) {
    return std::bit_cast<mrd::Pose>(pose);
}

inline XrPosef toXrPose(const mrd::Pose& pose) {
    return std::bit_cast<XrPosef>(pose);
}

/// Runs an OpenXR enumeration, whose last arguments are (capacity, count, items), for the count and
/// then for the list. The items start as copies of `blank`; a failure leaves none.
template <class Item, class Function, class... Arguments>
XrResult enumerate(std::vector<Item>& items, const Item& blank, Function function,
                   Arguments... arguments) {
    uint32_t count = 0;
    XrResult result = function(arguments..., 0, &count, nullptr);
    if (XR_SUCCEEDED(result)) {
        items.assign(count, blank);
        result = function(arguments..., count, &count, items.data());
    }
    items.resize(XR_SUCCEEDED(result) ? count : 0, blank);
    return result;
}

} // namespace quest
