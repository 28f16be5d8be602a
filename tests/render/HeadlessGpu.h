#pragma once

#include <functional>
#include <string>

#include "render/Renderer.h"

namespace mrd::test {

/// Throws std::runtime_error with `what` unless `ok`: for steps that a test can't go on without.
void require(bool ok, const std::string& what);

/// A Vulkan 1.1 device with nothing enabled but multiview, as the viewer makes it.
class HeadlessGpu {
public:
    using OnFinding = std::function<void(const char* text)>;

    /// With `onFinding` the device is validated, synchronisation included, up to and including its
    /// destruction, when leaks are found.
    explicit HeadlessGpu(OnFinding onFinding = {});
    ~HeadlessGpu();
    HeadlessGpu(const HeadlessGpu&) = delete;
    HeadlessGpu& operator=(const HeadlessGpu&) = delete;

    const VulkanDevice& handles() const { return handles_; }

private:
    void listen();
    void createDevice();

    OnFinding onFinding_;
    VulkanDevice handles_;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
};

} // namespace mrd::test
