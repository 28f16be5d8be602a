#include "support/PeakMemory.h"

#include <fstream>
#include <string>

namespace mrd::test {

uint64_t peakResidentBytes() {
    constexpr uint64_t kKibibyte = 1024;
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != "VmHWM:") {
    }
    uint64_t kibibytes = 0;
    status >> kibibytes;
    return kibibytes * kKibibyte;
}

} // namespace mrd::test
