#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "support/Handles.h"

namespace mrd::test {

int openHandles() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

Holdings heldHandles() {
    Holdings held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The inode of a socket or pipe, as "socket:[1234]", differs for each and says nothing
        // of what holds it.
        const size_t inode = target.find(":[");
        if (inode != std::string::npos && target.ends_with(']')) target.resize(inode);
        held[error ? "gone" : target] += 1;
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
