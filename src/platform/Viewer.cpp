/*
 * Takes the viewer from its command line to its exit code. The arguments are settled first, so
 * help or a bad argument ends the program before the data folder is made. After that the folder,
 * the log and the quit watch are set up in turn, then the program waits for a headset and only
 * then builds the application. One flag, quitRequested, ends both the wait for the headset and the
 * main loop, so each of them has to keep checking it.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/Options.h"
#include "app/XrApp.h"
#include "base/BuildInfo.h"
#include "base/Files.h"
#include "base/Log.h"
#include "gallery/SceneLink.h"
#include "platform/Process.h"
#include "platform/Services.h"

namespace quest {
namespace {

using namespace std::chrono_literals;

// Quitting during the wait for a headset counts as normal. 1 covers a data folder that can't be
// made, a missing runtime and an application that doesn't start.
enum ExitCode { kExitNormal = 0, kExitCannotStart = 1, kExitBadArguments = 2 };

constexpr char kLogName[] = "meridel-vr.log";
// The pause between two probes is slept in steps of the quit period, 2 s / 100 ms = 20 of them, so
// Ctrl+C is noticed within about a tenth of a second rather than two.
constexpr auto kHeadsetProbePeriod = 2s;
constexpr auto kQuitCheckPeriod = 100ms;
constexpr auto kIdlePeriod = 20ms;

// Has static storage because watchForQuit needs it to live as long as the process. Nothing here
// sets it back to false.
std::atomic<bool> quitRequested = false;

// At most one of the two is set.
struct StartScene {
    // Both stay empty when no scene was asked for, which is a valid start.
    std::string id;
    std::string file;
};

std::string joinPath(const std::string& folder, const char* name) {
    return folder + char(std::filesystem::path::preferred_separator) + name;
}

// None when the argument is neither a file nor a gallery scene.
std::optional<StartScene> findStartScene(const std::string& argument) {
    if (argument.empty()) return StartScene{};
    std::error_code error;
    // If this fails it gives an empty path, which is no regular file, so the argument is still
    // tried as a link. With the error code passed, neither call throws for a bad path.
    const std::filesystem::path path = std::filesystem::absolute(mrd::toPath(argument), error);
    // The file is tried first, so a file whose name also reads as a scene id wins.
    if (std::filesystem::is_regular_file(path, error))
        return StartScene{.file = mrd::pathText(path)};
    if (std::string id = mrd::parseSceneLink(argument); !id.empty()) return StartScene{.id = id};
    return std::nullopt;
}

// Empty for a result without a text of its own; the caller then prints the number alone.
std::string explainXrFailure(XrResult result) {
    switch (result) {
        case XR_ERROR_RUNTIME_UNAVAILABLE: {
            const std::string path = activeXrRuntimePath();
            return path.empty() ? "no OpenXR runtime is set on this PC"
                                : "the OpenXR runtime didn't load (" + path + ")";
        }
        case XR_ERROR_FORM_FACTOR_UNAVAILABLE: return "no headset is connected";
        case XR_ERROR_EXTENSION_NOT_PRESENT: return "the OpenXR runtime can't draw with Vulkan";
        case XR_ERROR_API_VERSION_UNSUPPORTED: return "the OpenXR runtime is too old";
        case XR_ERROR_RUNTIME_FAILURE: return "the OpenXR runtime failed";
        default: return "";
    }
}

enum class Probe { Headset, NoHeadset, NoRuntime };

// With an instance of its own each time: some runtimes look for the headset only as one is made.
Probe probeHeadset() {
    // Asked for at creation, so a runtime without this extension fails here and is reported as no
    // runtime, not as a missing headset.
    const char* extension = XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME;
    XrInstanceCreateInfo info{
        .type = XR_TYPE_INSTANCE_CREATE_INFO,
        .applicationInfo = {.apiVersion = kXrApiVersion},
        .enabledExtensionCount = 1,
        .enabledExtensionNames = &extension,
    };
    copyName(info.applicationInfo.applicationName, kApplicationName);
    OwnedInstance instance;
    if (const XrResult result = xrCreateInstance(&info, instance.put()); XR_FAILED(result)) {
        const std::string reason = explainXrFailure(result);
        // The middle %s is the colon, left out with an empty reason: -4 prints as "(-4: the OpenXR
        // runtime is too old)", an unlisted -3 as "(-3)".
        std::fprintf(stderr,
                     "No OpenXR runtime to show the scene with (%d%s%s).\n"
                     "Install and start Meta Quest Link, Virtual Desktop or SteamVR, and make it "
                     "the OpenXR runtime.\n",
                     result, reason.empty() ? "" : ": ", reason.c_str());
        return Probe::NoRuntime;
    }
    const XrSystemGetInfo wanted{.type = XR_TYPE_SYSTEM_GET_INFO,
                                 .formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY};
    XrSystemId system = XR_NULL_SYSTEM_ID;
    // Any failure counts as no headset, whatever its code, so the caller goes on waiting.
    return XR_SUCCEEDED(xrGetSystem(instance.get(), &wanted, &system)) ? Probe::Headset
                                                                       : Probe::NoHeadset;
}

// False without a runtime, and when the user gives up.
bool waitForHeadset() {
    for (bool first = true; !quitRequested; first = false) {
        const Probe probe = probeHeadset();
        // Only a missing headset is worth another try; without a runtime the wait ends at once.
        if (probe != Probe::NoHeadset) return probe == Probe::Headset;
        if (first) {
            std::puts(
                "Waiting for the headset: put it on and connect it with Link, Air Link or Virtual "
                "Desktop (Ctrl+C to stop).");
            // Piped output is usually buffered in full, and the message would otherwise not show
            // during the wait.
            std::fflush(stdout);
        }
        for (auto waited = 0ms; waited < kHeadsetProbePeriod && !quitRequested;
             waited += kQuitCheckPeriod) {
            std::this_thread::sleep_for(kQuitCheckPeriod);
        }
    }
    return false;
}

void logStart(const Config& config, const std::string& dataFolder, const StartScene& scene) {
    mrd::logInfo("Meridel VR %s starting; files in %s", mrd::kVersionText, dataFolder.c_str());
    mrd::logInfo(
        "Settings: %g Hz, budget %u splats, caps x%g, render scale %g, adaptive %d, quality %d%s",
        config.refreshHz, config.budget, config.capScale, config.renderScale, config.adaptive,
        config.quality, config.bench ? ", bench" : "");
    if (!scene.id.empty()) mrd::logInfo("Scene %s from Lookfar", scene.id.c_str());
    if (!scene.file.empty()) mrd::logInfo("Scene file %s", scene.file.c_str());
}

void runMainLoop(XrApp& app) {
    while (!quitRequested) {
        bool quit = false;
        app.pollEvents(quit);
        if (quit) return;
        // Only a frame's wait paces the loop.
        if (!app.sessionRunning() || !app.frame()) std::this_thread::sleep_for(kIdlePeriod);
    }
}

// False when the application couldn't start.
bool runApplication(const Config& config, const std::string& dataFolder, const StartScene& scene) {
    std::unique_ptr<mrd::ui::Painter> painter = makePainter(joinPath(moduleFolder(), "assets"));
    // Checked before the painter is moved into the application; afterwards this pointer is null. A
    // failure costs only the menus, so the start goes on.
    if (!painter->ready()) mrd::logWarning("Direct2D didn't start: the menus will be blank");

    XrApp app(std::move(painter), makeHttp(), config, dataFolder, makeHost());
    app.setAudio(makeSoundOutput(), makeSoundDecoder());
    app.setStartScene(scene.id, scene.file);
    const bool started = app.start();
    if (started) {
        runMainLoop(app);
    } else {
        std::fprintf(stderr, "The headset couldn't start the viewer; %s says why.\n",
                     joinPath(dataFolder, kLogName).c_str());
    }
    // Runs after a failed start too.
    app.writeFrameMeter();
    return started;
}

ExitCode runIn(const std::string& dataFolder, const Options& options, const StartScene& scene) {
    std::error_code error;
    std::filesystem::create_directories(mrd::toPath(dataFolder), error);
    // A folder that already exists is no error. It has to be there before the log file is opened
    // inside it.
    if (error) {
        std::fprintf(stderr, "Can't make %s: %s\n", dataFolder.c_str(), error.message().c_str());
        return kExitCannotStart;
    }
    mrd::setLogFile(joinPath(dataFolder, kLogName));
    const Config config = configFor(options);
    // Comes before the wait for the headset, which may last indefinitely and which Ctrl+C must be
    // able to end.
    watchForQuit(quitRequested);
    logStart(config, dataFolder, scene);
    // False has two causes, told apart by the flag: the user gave up, or there is no runtime.
    if (!waitForHeadset()) return quitRequested ? kExitNormal : kExitCannotStart;

    const bool started = runApplication(config, dataFolder, scene);
    mrd::logInfo("Meridel VR closed");
    mrd::setLogFile("");
    return started ? kExitNormal : kExitCannotStart;
}

} // namespace

int runViewer(const std::vector<std::string>& arguments) {
    const Options options = parseOptions(arguments);
    if (options.unknown) std::fprintf(stderr, "Don't know \"%s\".\n\n", options.unknown->c_str());
    if (options.help || options.unknown) {
        std::fputs(usageText().c_str(), stdout);
        // An unknown argument given together with help is still complained about, but the exit
        // code is 0.
        return options.help ? kExitNormal : kExitBadArguments;
    }
    const std::optional<StartScene> scene = findStartScene(options.scene);
    if (!scene) {
        std::fprintf(stderr, "\"%s\" isn't a file here, a Lookfar link or a scene id.\n",
                     options.scene.c_str());
        return kExitBadArguments;
    }
    return runIn(options.dataFolder.value_or(defaultDataFolder()), options, *scene);
}

} // namespace quest
