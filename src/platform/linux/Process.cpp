/*
 * Starts the viewer on Linux: main prepares the signals and the heap before running it, and
 * makeHost gathers this platform's functions into one table. The folder lookups go by environment
 * variables first and fall back to fixed places.
 */
#include "platform/Process.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#define XR_USE_TIMESPEC
#include "app/Xr.h"

#include "base/Files.h"
#include "platform/Services.h"

namespace quest {
namespace {

// Global because std::signal takes a plain function, which can't carry a reference along.
std::atomic<bool>* quitFlag = nullptr;

// A variable that is unset reads the same as one set to nothing.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The folder that an XDG variable names, else its default in the home folder; empty without either.
std::string xdgFolder(const char* variable, const char* underHome) {
    const std::string folder = environment(variable), home = environment("HOME");
    return !folder.empty() || home.empty() ? folder : home + underHome;
}

// Converts the monotonic clock's time with the function that the runtime supplied for it; 0 means
// that either step failed.
XrTime displayClockNow(XrInstance instance, PFN_xrVoidFunction function) {
    const auto convert = reinterpret_cast<PFN_xrConvertTimespecTimeToTimeKHR>(function);
    timespec now{};
    XrTime time = 0;
    return clock_gettime(CLOCK_MONOTONIC, &now) == 0 && XR_SUCCEEDED(convert(instance, &now, &time))
               ? time
               : 0;
}

} // namespace

std::string moduleFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "." : mrd::pathText(program.parent_path());
}

std::string defaultDataFolder() {
    const std::string data = xdgFolder("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? moduleFolder() + "/data" : data + "/Meridel/VR";
}

std::string activeXrRuntimePath() {
    // Taken as given, without a check that the file exists. Otherwise the user's own folder goes
    // before the system's, and the first file found wins.
    if (std::string path = environment("XR_RUNTIME_JSON"); !path.empty()) return path;
    for (const std::string& folder :
         {xdgFolder("XDG_CONFIG_HOME", "/.config"), std::string("/etc/xdg"), std::string("/etc")}) {
        if (std::string path = folder + "/openxr/1/active_runtime.json"; pathExists(path))
            return path;
    }
    return "";
}

void watchForQuit(std::atomic<bool>& quitRequested) {
    // Must come before the handlers are installed: a signal may arrive at once, and its handler
    // writes through this pointer. The flag must live as long as they do.
    quitFlag = &quitRequested;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, [](int) { *quitFlag = true; });
    }
}

Host makeHost() {
    return {
        .clock = {XR_KHR_CONVERT_TIMESPEC_TIME_EXTENSION_NAME, "xrConvertTimespecTimeToTimeKHR",
                  displayClockNow},
        .makeDecoder = makeDecoder,
        .removeTree = removeTree,
        .openFolder = openFolder,
        .freeSpace = freeSpace,
        .returnFreeMemory = returnFreeMemory,
    };
}

} // namespace quest

int main(int count, char** values) {
    // A server that hangs up is an error of that request, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    quest::setUpHeap();
    return quest::runViewer({values + 1, values + count});
}
