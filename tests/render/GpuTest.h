#pragma once

#include <gmock/gmock.h>

#include <memory>

#include "render/EyeRing.h"
#include "render/HeadlessGpu.h"

namespace mrd::test {

/// A validated device on which any finding, a leak included, fails the test.
class GpuTest : public testing::Test {
protected:
    const VulkanDevice& device() const { return gpu_.handles(); }

    std::unique_ptr<Renderer> makeRenderer(const RendererConfig& config = {}) const;

private:
    HeadlessGpu gpu_{[](const char* finding) { ADD_FAILURE() << finding; }};
};

/// For EyeRing::record.
EyeRing::Draw frameOf(Renderer& renderer, const FrameParams& params);

MATCHER_P4(IsColour, r, g, b, tolerance, "") {
    return std::abs(arg[0] - r) <= tolerance && std::abs(arg[1] - g) <= tolerance &&
           std::abs(arg[2] - b) <= tolerance;
}

} // namespace mrd::test
