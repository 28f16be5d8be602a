#include <sys/statvfs.h>

#include "platform/Services.h"

namespace quest {

std::optional<uint64_t> freeSpace(const std::string& path) {
    struct statvfs drive {};
    if (statvfs(path.c_str(), &drive) != 0) return std::nullopt;
    // What is left to an ordinary user, not the blocks kept for the system.
    return uint64_t(drive.f_bavail) * drive.f_frsize;
}

} // namespace quest
