/*
 * Plays mixed sound through WASAPI, refilling the buffer when the device signals an event. connect
 * makes the enumerator and the event, which last as long as the system object; open builds a
 * client and renderer on the default device, pump feeds them and close drops them. pump needs an
 * open that succeeded, since it uses the client unchecked. The buffer size read in open tells pump
 * how much room is left.
 */
#include "platform/windows/WasapiOutput.h"

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>

#include "audio/Mixer.h"
#include "audio/SoundErrors.h"
#include "platform/Services.h"
#include "platform/windows/Com.h"
#include "platform/windows/Wide.h"

namespace {

using namespace mrd::audio;
using quest::ComPtr;
using Event = mrd::Owned<HANDLE, mrd::ReleaseWith<CloseHandle>>;
using ReferenceTime = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>;

// Windows converts to the device's own rate and layout.
constexpr DWORD kStreamFlags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                               AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                               AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

// Samples are 32-bit floats, left and right interleaved, which pump has the mixer write straight
// into the device's buffer. cbSize counts only what follows the plain WAVEFORMATEX: 40 - 18 = 22
// bytes.
WAVEFORMATEXTENSIBLE mixFormat() {
    constexpr WORD kFrameBytes = kChannels * sizeof(float), kSampleBits = 8 * sizeof(float);
    return {.Format = {.wFormatTag = WAVE_FORMAT_EXTENSIBLE,
                       .nChannels = kChannels,
                       .nSamplesPerSec = kSampleRate,
                       .nAvgBytesPerSec = kSampleRate * kFrameBytes,
                       .nBlockAlign = kFrameBytes,
                       .wBitsPerSample = kSampleBits,
                       .cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)},
            .Samples = {.wValidBitsPerSample = kSampleBits},
            .dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT,
            .SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};
}

// Empty when the device doesn't give its id. Windows allocates the text, so it is freed with
// CoTaskMemFree.
std::string idOf(IMMDevice& device) {
    mrd::Owned<LPWSTR, mrd::ReleaseWith<CoTaskMemFree>> id;
    return SUCCEEDED(device.GetId(id.put())) ? quest::toUtf8(id.get()) : std::string();
}

class Wasapi final : public SoundSystem {
public:
    static std::unique_ptr<SoundSystem> connect(std::stop_token, std::string* error) {
        quest::joinComApartment();
        auto system = std::make_unique<Wasapi>();
        const HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                                IID_PPV_ARGS(system->enumerator_.put()));
        // Auto-reset, so a wait that it ends also clears it, and not signalled at first.
        system->wantsData_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (system->enumerator_ && system->wantsData_) return system;
        mrd::fail(error, hresultText("Windows' sound devices are unavailable", result));
        return nullptr;
    }

    Opened open() override {
        ComPtr<IMMDevice> device;
        if (const HRESULT result = findDefault(device); FAILED(result)) return {.failure = result};
        const HRESULT result = startClient(*device.get());
        return {.failure = FAILED(result) ? result : S_OK,
                .deviceId = idOf(*device.get()),
                .bufferFrames = bufferFrames_};
    }

    bool pump(Mixer& mixer) override {
        // The outcome of the wait isn't needed: after a time-out too, the padding tells whether
        // there is room, and a lost device shows as a failed call.
        WaitForSingleObject(wantsData_.get(), kLongestWait.count());
        UINT32 queued = 0;
        if (FAILED(client_->GetCurrentPadding(&queued))) return false;
        if (queued >= bufferFrames_) return true;

        // With a buffer of 1440 frames and 480 still queued, 960 are mixed.
        const UINT32 frames = bufferFrames_ - queued;
        BYTE* data = nullptr;
        if (FAILED(renderer_->GetBuffer(frames, &data))) return false;
        mixer.mix(reinterpret_cast<float*>(data), frames);
        renderer_->ReleaseBuffer(frames, 0);
        return true;
    }

    std::string defaultDeviceId() override {
        ComPtr<IMMDevice> device;
        return SUCCEEDED(findDefault(device)) ? idOf(*device.get()) : std::string();
    }

    // The client is null when open found no device. The enumerator and the event stay, for another
    // open.
    void close() override {
        if (client_) client_->Stop();
        renderer_.reset();
        client_.reset();
    }

private:
    HRESULT findDefault(ComPtr<IMMDevice>& device) {
        return enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, device.put());
    }

    // The order is WASAPI's: Initialize comes before the other calls on the client, and the event
    // handle before Start. A step runs only if those before it succeeded, so the first failure is
    // the one returned.
    HRESULT startClient(IMMDevice& device) {
        const WAVEFORMATEXTENSIBLE format = mixFormat();
        HRESULT result = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                         reinterpret_cast<void**>(client_.put()));
        if (SUCCEEDED(result)) {
            // The length goes in units of 100 ns: 20 ms would be 200,000.
            result = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlags,
                                         ReferenceTime(kBufferLength).count(), 0, &format.Format,
                                         nullptr);
        }
        if (SUCCEEDED(result)) result = client_->SetEventHandle(wantsData_.get());
        // Windows may grant more than was asked for, so pump goes by this figure.
        if (SUCCEEDED(result)) result = client_->GetBufferSize(&bufferFrames_);
        if (SUCCEEDED(result)) result = client_->GetService(IID_PPV_ARGS(renderer_.put()));
        return SUCCEEDED(result) ? client_->Start() : result;
    }

    ComPtr<IMMDeviceEnumerator> enumerator_;
    Event wantsData_;
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioRenderClient> renderer_;
    UINT32 bufferFrames_ = 0;
};

} // namespace

WasapiOutput::WasapiOutput() : DeviceOutput(Wasapi::connect) {}

std::unique_ptr<Output> quest::makeSoundOutput() {
    return std::make_unique<WasapiOutput>();
}
