#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "audio/Output.h"
#include "base/Mutex.h"

namespace mrd::audio {

/// A platform's sound service, playing 48 kHz stereo floats. It is made, used and destroyed on the
/// output's thread.
class SoundSystem {
public:
    /// How much sound a device is asked to queue.
    static constexpr std::chrono::milliseconds kBufferLength{40};
    /// The longest that pump waits for a device, and so about the longest that stopping takes.
    static constexpr std::chrono::milliseconds kLongestWait{100};

    struct Opened {
        int32_t failure = 0;  ///< the platform's error code; 0 when the device plays
        std::string deviceId; ///< empty when there is no device
        uint32_t bufferFrames = 0;
    };

    virtual ~SoundSystem() = default;

    /// Opens and starts the default device. A close follows, whatever the result.
    virtual Opened open() = 0;

    /// Waits until the device has room and fills it from the mixer. False when the device failed.
    virtual bool pump(Mixer& mixer) = 0;

    /// Which device is the default now; empty when that can't be told.
    virtual std::string defaultDeviceId() = 0;

    virtual void close() = 0;
};

/// What every platform's output does: a thread that keeps the mixer playing on whichever device is
/// the default, and keeps looking while there is none.
class DeviceOutput : public Output {
public:
    /// Reaches the sound service, or returns null and the reason. Waits end when `stop` is
    /// requested.
    using Connect =
        std::function<std::unique_ptr<SoundSystem>(std::stop_token stop, std::string* error)>;

    explicit DeviceOutput(Connect connect) : connect_(std::move(connect)) {}
    ~DeviceOutput() override { stop(); }

    bool start(Mixer* mixer, std::string* error) final;
    void stop() final;
    void update() final {}

private:
    void run(Mixer& mixer, std::stop_token stop);

    /// Hands start the outcome of the first attempt, an empty text for success.
    void reportOpenResult(std::string error);

    Connect connect_;
    Mutex mutex_;
    ConditionVariable changed_;
    std::optional<std::string> openError_;
    std::jthread thread_;
};

} // namespace mrd::audio
