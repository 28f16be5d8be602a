#include "support/Samples.h"

#include "base/Files.h"

namespace mrd::test {

std::string samplePath(const std::string& name) {
    return quest::pathExists(MERIDEL_SAMPLES) ? MERIDEL_SAMPLES "/" + name : "";
}

} // namespace mrd::test
