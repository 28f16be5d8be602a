#include <windows.h>

#include "platform/Services.h"
#include "platform/windows/Wide.h"

namespace quest {

std::optional<uint64_t> freeSpace(const std::string& path) {
    // What is left to this user, within any quota, rather than the drive's whole free space.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(toWide(path).c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

} // namespace quest
