#pragma once

#include <cstdint>

namespace mrd::gpu {

using uint = uint32_t;
#include "render/shaders/Shared.glsl"

/// How many groups of `size` hold `count` items.
constexpr uint32_t groupsOf(uint32_t size, uint32_t count) {
    return count / size + (count % size != 0);
}

} // namespace mrd::gpu
