#pragma once

#include <algorithm>
#include <cstdint>
#include <ranges>
#include <string>

#include "headset/OpenXr.h"

// What every call checks. A broken rule unwinds to the call's guard, which reports it.
namespace headset {

struct BrokenRule {
    XrResult result;
    std::string reason;
};

inline void require(bool holds, XrResult result, const char* reasonOtherwise) {
    if (!holds) throw BrokenRule{result, reasonOtherwise};
}

/// A pointer argument that may not be null.
template <class Value>
Value& given(Value* pointer) {
    require(pointer, XR_ERROR_VALIDATION_FAILURE, "a required pointer is null");
    return *pointer;
}

/// A record argument, which must say that it is of `type`.
template <class Value>
Value& given(Value* record, XrStructureType type) {
    require(given(record).type == type, XR_ERROR_VALIDATION_FAILURE, "a record has a wrong type");
    return *record;
}

/// A pose with a finite position and a unit quaternion.
mrd::Pose validPose(const XrPosef& pose);
void requireTime(XrTime time);
void requireStereo(XrViewConfigurationType type);
void requireSystem(XrSystemId system);
void requireExtension(const char* name);
void requireVulkan(VkResult result);

inline constexpr XrSystemId kSystemId = 0x51;

template <class Range, class Value>
bool contains(const Range& range, const Value& value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

/// The two-call idiom: counts `items`, and with room for them calls `fill(output, item)` on each.
template <class Items, class Output, class Fill>
XrResult enumerate(const Items& items, uint32_t capacity, uint32_t* count, Output* outputs,
                   Fill fill) {
    given(count) = uint32_t(std::ranges::size(items));
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < *count) return XR_ERROR_SIZE_INSUFFICIENT;
    for (const auto& item : items) {
        fill(given(outputs++), item);
    }
    return XR_SUCCESS;
}

template <class Items, class Output>
XrResult enumerate(const Items& items, uint32_t capacity, uint32_t* count, Output* outputs) {
    return enumerate(items, capacity, count, outputs,
                     [](Output& output, const auto& item) { output = Output(item); });
}

} // namespace headset
