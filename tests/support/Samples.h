#pragma once

#include <string>

namespace mrd::test {

/// The path of a real sample scene. They are kept beside the project, not in it, so this is empty
/// where they are absent, and the test then skips with kNoSamples.
std::string samplePath(const std::string& name);

inline constexpr char kNoSamples[] = "the sample scenes are not on this machine";

} // namespace mrd::test
