/*
 * Keeps a worker thread that connects to the sound service, then opens the default device, pumps
 * the mixer into it until it fails or stops being the default, closes it and tries again. The
 * caller of start blocks until the worker reports its first outcome in openError_, which mutex_
 * guards and changed_ announces. The same pair serves the pause between attempts.
 */
#include "audio/DeviceOutput.h"

#include <utility>

#include "audio/SoundErrors.h"
#include "base/Clock.h"
#include "base/Job.h"
#include "base/Log.h"

namespace mrd::audio {
namespace {

constexpr std::chrono::seconds kFirstOpenTimeout{3};
constexpr std::chrono::seconds kRetryPause{1};
constexpr std::chrono::seconds kDefaultCheckInterval{1};

/// Plays until asked to stop, or until the device fails or is no longer the default.
void play(SoundSystem& system, const std::string& deviceId, Mixer& mixer, std::stop_token stop) {
    Clock::time_point lastCheck = Clock::now();
    while (!stop.stop_requested() && system.pump(mixer)) {
        if (Clock::now() - lastCheck <= kDefaultCheckInterval) continue;
        lastCheck = Clock::now();
        if (const std::string id = system.defaultDeviceId(); !id.empty() && id != deviceId) {
            logInfo("Audio: the default output changed; moving to it");
            return;
        }
    }
}

} // namespace

bool DeviceOutput::start(Mixer* mixer, std::string* error) {
    stop();
    // No lock is needed, as stop has joined the thread that shared this.
    openError_.reset();
    thread_ = std::jthread([this, mixer](std::stop_token stop) {
        std::string failure;
        // Reporting here too spares start from waiting out its timeout when run is cut short by a
        // failure.
        if (!runGuarded([&] { run(*mixer, stop); }, &failure)) reportOpenResult(failure);
    });

    std::unique_lock lock(mutex_);
    // A timeout fails start but leaves the thread running, so the device may still begin to play
    // later.
    if (!changed_.wait_for(lock, kFirstOpenTimeout, [this] { return openError_.has_value(); })) {
        return fail(error, "the sound device didn't answer");
    }
    return openError_->empty() || fail(error, *openError_);
}

void DeviceOutput::stop() {
    stopAndJoin(thread_, mutex_, changed_);
}

void DeviceOutput::run(Mixer& mixer, std::stop_token stop) {
    std::string error;
    const std::unique_ptr<SoundSystem> system = connect_(stop, &error);
    if (!system) return reportOpenResult(error);

    std::string lastFailedId;
    while (!stop.stop_requested()) {
        const SoundSystem::Opened opened = system->open();
        if (opened.failure == 0) {
            lastFailedId.clear();
            logInfo("Audio: playing on the default output (%u frames of buffer)",
                    opened.bufferFrames);
            reportOpenResult({});
            play(*system, opened.deviceId, mixer, stop);
        } else {
            const std::string failure = hresultText("no sound output", opened.failure);
            // Retries warn once per device: failures on A, A, B log twice. An opening that
            // succeeds clears the id, so a later failure of A is logged again.
            if (std::exchange(lastFailedId, opened.deviceId) != opened.deviceId) {
                logWarning("Audio: %s", failure.c_str());
            }
            reportOpenResult(failure);
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kRetryPause, [&] { return stop.stop_requested(); });
        }
        system->close();
    }
}

void DeviceOutput::reportOpenResult(std::string error) {
    const std::lock_guard lock(mutex_);
    // The first outcome stands; those of later retries are dropped.
    if (!openError_) openError_ = std::move(error);
    changed_.notify_all();
}

} // namespace mrd::audio
