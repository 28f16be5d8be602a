/*
 * Gives the viewer its Windows entry point and the system facts it needs: folders, the active
 * OpenXR runtime, a quit signal and a clock. Control starts in wmain, which turns the arguments
 * into UTF-8 and hands them to runViewer. watchForQuit stores a flag that the console handler then
 * sets from a thread of the system's, while makeHost bundles this platform's functions for its
 * caller.
 */
#include "platform/Process.h"

#include <windows.h>

#include <unknwn.h>

#define XR_USE_PLATFORM_WIN32
#include "app/Xr.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Services.h"
#include "platform/windows/Wide.h"

namespace quest {
namespace {

// Windows grants a closing console's process 5 s.
constexpr DWORD kCloseGraceMs = 4500;
constexpr DWORD kMaxRuntimePath = 520;

// Set by watchForQuit before the handler is registered, so the handler never finds it null. The
// flag itself must outlive the handler's use.
std::atomic<bool>* quitFlag = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    *quitFlag = true;
    // The process is killed as soon as this returns. Its own exit ends the wait.
    if (type == CTRL_CLOSE_EVENT) Sleep(kCloseGraceMs);
    return TRUE;
}

// Zero stands for no time, when either the counter or its conversion fails.
XrTime displayClockNow(XrInstance instance, PFN_xrVoidFunction function) {
    const auto convert = reinterpret_cast<PFN_xrConvertWin32PerformanceCounterToTimeKHR>(function);
    LARGE_INTEGER counter;
    XrTime time = 0;
    return QueryPerformanceCounter(&counter) && XR_SUCCEEDED(convert(instance, &counter, &time))
               ? time
               : 0;
}

} // namespace

// A result as long as the buffer means a truncated path, so the buffer doubles, from 260
// characters to 520 and so on, until the path fits.
std::string moduleFolder() {
    for (std::wstring path(MAX_PATH, L'\0');; path.resize(path.size() * 2)) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return ".";
        if (length < path.size())
            return toUtf8(std::filesystem::path(path.c_str()).parent_path().native());
    }
}

std::string defaultDataFolder() {
    const wchar_t* appData = _wgetenv(L"LOCALAPPDATA");
    return appData ? toUtf8(appData) + "\\Meridel\\VR" : moduleFolder() + "\\data";
}

// The environment variable goes before the registry. Unset, empty or too long for the buffer, it
// counts as absent.
std::string activeXrRuntimePath() {
    wchar_t path[kMaxRuntimePath];
    const DWORD length = GetEnvironmentVariableW(L"XR_RUNTIME_JSON", path, kMaxRuntimePath);
    if (length > 0 && length < kMaxRuntimePath) return toUtf8(path);

    // Counted in bytes, 1040 here, where the call above counts characters.
    DWORD bytes = sizeof path;
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Khronos\\OpenXR\\1", L"ActiveRuntime",
                     RRF_SUBKEY_WOW6464KEY | RRF_RT_REG_SZ, nullptr, path, &bytes);
    return status == ERROR_SUCCESS ? toUtf8(path) : "";
}

void watchForQuit(std::atomic<bool>& quitRequested) {
    quitFlag = &quitRequested;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

Host makeHost() {
    return {
        .clock = {XR_KHR_WIN32_CONVERT_PERFORMANCE_COUNTER_TIME_EXTENSION_NAME,
                  "xrConvertWin32PerformanceCounterToTimeKHR", displayClockNow},
        .makeDecoder = makeDecoder,
        .removeTree = removeTree,
        .openFolder = openFolder,
        .freeSpace = freeSpace,
    };
}

} // namespace quest

int wmain(int count, wchar_t** values) {
    quest::setUpHeap();
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(quest::toUtf8(values[i]));
    }
    // The console outlives the program, so it gets its code page back.
    const UINT codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int exitCode = quest::runViewer(arguments);
    SetConsoleOutputCP(codePage);
    return exitCode;
}
