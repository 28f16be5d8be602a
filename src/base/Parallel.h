#pragma once

#include <cstddef>
#include <functional>

namespace mrd {

/// Calls `body(begin, end)` for consecutive ranges of `grain` items (the last may be shorter) that
/// cover [0, count), on as many threads as the machine has cores, and returns when all are done.
/// A single range runs on the calling thread. An exception from `body` is rethrown here.
void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body);

} // namespace mrd
