#include <windows.h>

#include <cstdint>

#include "support/Handles.h"

namespace mrd::test {

int openHandles() {
    // Wine's GetProcessHandleCount gives 0. Handles are small multiples of 4, and are used again.
    constexpr uintptr_t kStep = 4, kLimit = 1 << 15;
    int count = 0;
    for (uintptr_t value = kStep; value < kLimit; value += kStep) {
        DWORD flags;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    }
    return count;
}

} // namespace mrd::test
