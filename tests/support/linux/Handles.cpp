#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

#include "support/Handles.h"

namespace mrd::test {

int openHandles() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

Holdings heldHandles() {
    Holdings held;
    // The inode of a socket or pipe differs for each and says nothing of what holds it.
    static const std::regex numbered(R"(^(\w+):\[\d+\]$)");
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        held[error ? "gone" : std::regex_replace(target, numbered, "$1")] += 1;
    }
    return held;
}

Holdings heldThreads() {
    Holdings held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        held[name.empty() ? "gone" : name] += 1;
    }
    return held;
}

} // namespace mrd::test
