#include "base/Clock.h"

#include "base/Mutex.h"

namespace mrd {

std::optional<std::tm> localTime(std::time_t time) {
    // std::localtime's result is shared. Never destroyed: threads log after main has returned.
    static auto* const mutex = new Mutex;
    const std::lock_guard lock(*mutex);
    const std::tm* const local = std::localtime(&time);
    return local ? std::optional(*local) : std::nullopt;
}

} // namespace mrd
