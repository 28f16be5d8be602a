#pragma once

#include <string>

namespace mrd::test {

/// The path of a real sample scene. They are kept beside the project, not in it.
std::string samplePath(const std::string& name);

/// True where the samples are absent, and the test then skips with kNoSamples. In CI, where the
/// variable `CI` is set, they must be there: their absence is then a failure of the test.
bool samplesAbsent();

inline constexpr char kNoSamples[] = "the sample scenes are not on this machine";

} // namespace mrd::test
