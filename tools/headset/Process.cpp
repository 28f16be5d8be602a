#include "headset/Process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <bit>
#include <csignal>
#include <filesystem>
#include <thread>

#include "base/Clock.h"

namespace headset {

void pinLibraries() {
#ifdef _WIN32
    HMODULE module;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&pinLibraries), &module);
#else
    link_map* library = nullptr;
    dlinfo(dlopen(nullptr, RTLD_LAZY), RTLD_DI_LINKMAP, &library);
    for (; library; library = library->l_next) {
        dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

int countHandles() {
#ifdef _WIN32
    // Wine's GetProcessHandleCount gives 0. Handles are small multiples of 4, and are used again.
    constexpr uintptr_t kStep = 4, kLimit = 1 << 15;
    int count = 0;
    for (uintptr_t value = kStep; value < kLimit; value += kStep) {
        DWORD flags;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    }
    return count;
#else
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
#endif
}

void closeConsole() {
#ifdef _WIN32
    // Windows runs the handlers on a new thread, and kills the process as soon as they return.
    // Handlers that have held out for a while are excused: the tests' machine may be crowded.
    std::thread([] {
        constexpr double kHeldOutSeconds = 2;
        const mrd::Clock::time_point start = mrd::Clock::now();
        const FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernelbase"), "CtrlRoutine");
        std::bit_cast<DWORD(WINAPI*)(DWORD_PTR)>(routine)(CTRL_CLOSE_EVENT);
        if (mrd::secondsSince(start) >= kHeldOutSeconds) return;
        TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    }).detach();
#else
    std::raise(SIGHUP);
#endif
}

} // namespace headset
