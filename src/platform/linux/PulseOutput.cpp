/*
 * Plays the mixer's sound through PulseAudio, driving the library's loop by hand instead of giving
 * it a thread. Opening goes through three stages, each needing the one before: connect to the
 * server, learn its default sink, then connect a stream to that sink. After that each pump waits
 * for room, mixes that many frames and writes them. The library's callbacks run inside the loop's
 * dispatch, on the thread that is pumping or opening, so the members they change need no lock.
 */
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/DeviceOutput.h"
#include "audio/Mixer.h"
#include "base/Owned.h"
#include "platform/Services.h"

namespace {

using namespace mrd::audio;

constexpr char kClientName[] = "Meridel VR";
constexpr pa_sample_spec kFormat{PA_SAMPLE_FLOAT32NE, kSampleRate, kChannels};
constexpr size_t kFrameBytes = kChannels * sizeof(float);
constexpr uint32_t kServerChooses = UINT32_MAX;

// Ends the connection before giving up the reference, since dropping a reference alone doesn't ask
// the server to disconnect.
struct Disconnect {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

int64_t toMicroseconds(std::chrono::microseconds time) {
    return time.count();
}

/// Runs PulseAudio's loop on the output's own thread. Each open makes a new connection, so a server
/// that starts late or restarts is found like a device that is plugged in.
class Pulse final : public SoundSystem {
public:
    explicit Pulse(std::stop_token stop) : stop_(std::move(stop)) {}

    Opened open() override {
        if (!connectServer() || !findDefaultSink()) return {.failure = lastError()};
        if (!connectStream()) return {.failure = lastError(), .deviceId = defaultSink_};
        // The server may grant another length than was asked for, so the buffer follows what it
        // settled on. A tlength of 3840 bytes makes 960 floats, which would be 480 frames of two
        // channels.
        buffer_.resize(pa_stream_get_buffer_attr(stream_.get())->tlength / sizeof(float));
        return {.deviceId = defaultSink_, .bufferFrames = bufferFrames()};
    }

    // False means that the stream can't go on or the output is stopping. A wait that ends without
    // room for a frame is no failure: it gives true, and the caller pumps again.
    bool pump(Mixer& mixer) override {
        if (pa_stream_writable_size(stream_.get()) < kFrameBytes && !awaitEvents()) return false;
        // Checked after the wait, whose events may have ended the stream. The writable size of a
        // stream that isn't ready is the largest size_t, which passes the test above and must not
        // be taken for a count.
        if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY) return false;
        // Room beyond the buffer is left for the next pump.
        const size_t frames =
            std::min<size_t>(pa_stream_writable_size(stream_.get()) / kFrameBytes, bufferFrames());
        if (frames == 0) return true;
        mixer.mix(buffer_.data(), static_cast<uint32_t>(frames));
        return pa_stream_write(stream_.get(), buffer_.data(), frames * kFrameBytes, nullptr, 0,
                               PA_SEEK_RELATIVE) == 0;
    }

    std::string defaultDeviceId() override { return defaultSink_; }

    void close() override {
        // The stream goes before the context it belongs to. The loop stays, ready for the next
        // open.
        stream_.reset();
        context_.reset();
        defaultSink_.clear();
    }

private:
    uint32_t bufferFrames() const { return static_cast<uint32_t>(buffer_.size() / kChannels); }

    // A failed open must not report PA_OK. When the library has no error to give, as when the
    // server names no default sink, the failure becomes PA_ERR_NOENTITY.
    int32_t lastError() const {
        const int code = context_ ? pa_context_errno(context_.get()) : PA_OK;
        return code == PA_OK ? PA_ERR_NOENTITY : code;
    }

    // One turn of the loop, which sleeps until an event or the timeout; a timeout still counts as
    // success. Stopping is checked before each sleep, so a request made during one is seen within
    // about kLongestWait.
    bool awaitEvents() {
        const auto timeout = static_cast<int>(toMicroseconds(kLongestWait));
        return !stop_.stop_requested() && pa_mainloop_prepare(loop_.get(), timeout) >= 0 &&
               pa_mainloop_poll(loop_.get()) >= 0 && pa_mainloop_dispatch(loop_.get()) >= 0;
    }

    /// Runs the loop until `done` holds. False when the connection fails or the output stops.
    template <class Done>
    bool awaitUntil(Done done) {
        while (!done()) {
            // Without this, a connection that broke would leave `done` false for good and the wait
            // without an end.
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()))) return false;
            if (!awaitEvents()) return false;
        }
        return true;
    }

    bool connectServer() {
        if (loop_) context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), kClientName));
        pa_context* context = context_.get();
        return context &&
               pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
               awaitUntil([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    }

    using Operation = mrd::Owned<pa_operation*, mrd::ReleaseWith<pa_operation_unref>>;

    // The answer comes in a later turn of the loop. Letting go of the returned operation doesn't
    // cancel it, as the library holds its own reference while the request runs; that is why
    // onChange can drop the result.
    Operation askForDefaultSink() {
        const auto onAnswer = [](pa_context*, const pa_server_info* info, void* self) {
            const char* name = info ? info->default_sink_name : nullptr;
            static_cast<Pulse*>(self)->defaultSink_ = name ? name : "";
        };
        return Operation(pa_context_get_server_info(context_.get(), onAnswer, this));
    }

    /// Learns the default sink, and has the server report its changes from now on.
    bool findDefaultSink() {
        const auto onChange = [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            static_cast<Pulse*>(self)->askForDefaultSink();
        };
        pa_context_set_subscribe_callback(context_.get(), onChange, this);
        const Operation subscription(
            pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
        const Operation question = askForDefaultSink();
        const auto answered = [&] {
            return pa_operation_get_state(question.get()) != PA_OPERATION_RUNNING;
        };
        // Operations that were cancelled also count as answered, so the name itself is the proof
        // of success.
        return question && awaitUntil(answered) && !defaultSink_.empty();
    }

    bool connectStream() {
        stream_.reset(pa_stream_new(context_.get(), "Scene sounds", &kFormat, nullptr));
        pa_stream* stream = stream_.get();
        const pa_buffer_attr buffering{.maxlength = kServerChooses,
                                       .tlength = static_cast<uint32_t>(pa_usec_to_bytes(
                                           toMicroseconds(kBufferLength), &kFormat)),
                                       .prebuf = kServerChooses,
                                       .minreq = kServerChooses,
                                       .fragsize = kServerChooses};
        // The wait ends on failure as well as on success, hence the last check.
        return stream &&
               pa_stream_connect_playback(stream, defaultSink_.c_str(), &buffering,
                                          PA_STREAM_EARLY_REQUESTS, nullptr, nullptr) == 0 &&
               awaitUntil([&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }) &&
               pa_stream_get_state(stream) == PA_STREAM_READY;
    }

    std::stop_token stop_;
    std::string defaultSink_;
    std::vector<float> buffer_;
    // Declared before the context and the stream, so that it is destroyed after both: they use its
    // API as they disconnect.
    mrd::Owned<pa_mainloop*, mrd::ReleaseWith<pa_mainloop_free>> loop_{pa_mainloop_new()};
    mrd::Owned<pa_context*, Disconnect> context_;
    mrd::Owned<pa_stream*, Disconnect> stream_;
};

} // namespace

std::unique_ptr<Output> quest::makeSoundOutput() {
    return std::make_unique<DeviceOutput>(
        [](std::stop_token stop, std::string*) { return std::make_unique<Pulse>(stop); });
}
