#pragma once

#include <cstddef>
#include <new>

namespace mrd {

/// The platform's own lock or condition variable, kept in the zeroed bytes that mrd::Mutex or
/// mrd::ConditionVariable holds for it. For the platforms' files that implement those two alone.
template <class Native, size_t kBytes>
Native* nativeState(std::byte (&state)[kBytes]) {
    static_assert(sizeof(Native) <= kBytes && alignof(Native) <= 8); // as the state is
    return std::launder(reinterpret_cast<Native*>(&state));
}

} // namespace mrd
