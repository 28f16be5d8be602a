#include "headset/Process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <bit>
#include <chrono>
#include <csignal>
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
