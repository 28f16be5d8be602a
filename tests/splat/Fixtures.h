#pragma once

#include <string>
#include <string_view>

#include <gmock/gmock.h>

#include "scenes/SeededScene.h"
#include "scenes/Writers.h"

namespace mrd::test {

/// `text` with the first `from`, which must be there, changed to `to`.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, text.npos) << from;
    return at == text.npos ? text : text.replace(at, from.size(), to);
}

inline SplatSet seeded(uint32_t splats, uint32_t shBands = 0) {
    return scenes::makeSeededScene({.splats = splats, .shBands = shBands});
}

inline auto near(const std::vector<float>& expected) {
    return testing::Pointwise(testing::FloatNear(1e-4f), expected);
}

} // namespace mrd::test
