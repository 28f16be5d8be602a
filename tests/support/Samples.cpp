#include "support/Samples.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Files.h"

namespace mrd::test {

std::string samplePath(const std::string& name) {
    return MERIDEL_SAMPLES "/" + name;
}

bool samplesAbsent() {
    if (quest::pathExists(MERIDEL_SAMPLES)) return false;
    // A skip passes, so CI would never read another encoder's files.
    if (const char* ci = std::getenv("CI"); ci && *ci) {
        ADD_FAILURE() << kNoSamples << " (" MERIDEL_SAMPLES "), and CI needs them";
    }
    return true;
}

} // namespace mrd::test
