#include <filesystem>
#include <iterator>

#include "support/Handles.h"

namespace mrd::test {

int openHandles() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

} // namespace mrd::test
