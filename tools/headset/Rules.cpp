/*
 * Checks the arguments and results that the runtime's calls depend on, and turns a failure into a
 * thrown BrokenRule with the OpenXR result to give and the reason in words. Since no check returns
 * an error, the code after one may rely on what it checked.
 */
#include "headset/Rules.h"

#include "headset/Runtime.h"

namespace headset {

mrd::Pose validPose(const XrPosef& pose) {
    constexpr float kTolerance = 0.001f;
    const auto& [x, y, z, w] = pose.orientation;
    // A length from about 0.999 to 1.001 passes, which leaves room for rounding. A zero quaternion
    // fails, and so does one with a NaN, as a comparison with NaN is false.
    require(std::abs(std::sqrt(x * x + y * y + z * z + w * w) - 1) <= kTolerance,
            XR_ERROR_POSE_INVALID, "an orientation is no unit quaternion");
    require(mrd::isFinite(fromXr(pose).position), XR_ERROR_POSE_INVALID,
            "a position is not finite");
    return fromXr(pose);
}

void requireTime(XrTime time) {
    require(time > 0, XR_ERROR_TIME_INVALID, "the time is not positive");
}

void requireStereo(XrViewConfigurationType type) {
    require(type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
            XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED, "the view configuration is not stereo");
}

void requireSystem(XrSystemId system) {
    require(system == kSystemId, XR_ERROR_SYSTEM_INVALID, "the system is not xrGetSystem's");
}

void requireExtension(const char* name) {
    // The instance is used without a null check, so call this only while one exists.
    if (!contains(runtime().only<Instance>()->extensions, name)) {
        throw BrokenRule{XR_ERROR_VALIDATION_FAILURE, mrd::format("%s is not enabled", name)};
    }
}

void requireVulkan(VkResult result) {
    // Codes above zero, such as VK_SUBOPTIMAL_KHR, are refused along with the errors.
    if (result != VK_SUCCESS) {
        throw BrokenRule{XR_ERROR_RUNTIME_FAILURE, mrd::format("Vulkan gave VkResult %d", result)};
    }
}

} // namespace headset
