#include "headset/Process.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <bit>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace headset {
namespace {

// Windows gives a process whose console is closed this long to end.
constexpr std::chrono::seconds kCloseGrace{5};

void killAfterTheGrace() {
    std::thread([] {
        std::this_thread::sleep_for(kCloseGrace);
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
#else
        std::raise(SIGKILL);
#endif
    }).detach();
}

} // namespace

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

uint64_t peakResidentBytes() {
#ifdef _WIN32
    // Wine gives the high-water mark of the process that it runs in.
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof(PROCESS_MEMORY_COUNTERS)};
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PeakWorkingSetSize
               : 0;
#else
    constexpr uint64_t kKibibyte = 1024;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(line.find(':') + 1)) * kKibibyte;
        }
    }
    return 0;
#endif
}

void closeConsole() {
    // A viewer that takes longer than the grace is killed, and so fails the test, on both
    // platforms.
    killAfterTheGrace();
#ifdef _WIN32
    // Windows runs the handlers on a new thread, and kills the process as soon as they return.
    std::thread([] {
        const FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernelbase"), "CtrlRoutine");
        std::bit_cast<DWORD(WINAPI*)(DWORD_PTR)>(routine)(CTRL_CLOSE_EVENT);
        TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    }).detach();
#else
    // A terminal that is closed hangs up.
    std::raise(SIGHUP);
#endif
}

} // namespace headset
