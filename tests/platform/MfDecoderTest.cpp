// The Media Foundation decoding loop, against a reader that answers as the test says. Windows only.
#include <gmock/gmock.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <functional>
#include <stop_token>

#include "audio/ClipBuilder.h"
#include "platform/windows/Com.h"
#include "platform/windows/MfDecoder.h"

namespace quest {
namespace {

using testing::StartsWith;

/// One answer of ReadSample.
struct Answer {
    // Source reader flag bits, handed to the caller as they are; 0 with no frames is a plain
    // answer without a sample.
    DWORD flags = 0;
    size_t frames = 0; ///< of a sample, which comes only when this isn't 0
};

/// Answers with the script's answer for each read, after it has run the script's step. It gives
/// up after kGiveUp reads, so that a loop that doesn't end fails rather than hangs.
class ScriptedReader final : public IMFSourceReader {
public:
    static constexpr int kGiveUp = 100'000;

    // The script is given the number of the read that is under way, counted from 1.
    explicit ScriptedReader(std::function<Answer(int read)> script) : script_(std::move(script)) {}

    int reads = 0;

    // The count goes up before the script runs, so a script that acts on read 3 acts inside the
    // third call. Index and time may be null, while flags and sample are written unchecked, so the
    // caller must pass both.
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD, DWORD, DWORD* index, DWORD* flags, LONGLONG* time,
                                         IMFSample** sample) override {
        if (index) *index = 0;
        if (time) *time = 0;
        *sample = nullptr;
        if (++reads > kGiveUp) return E_ABORT;
        const Answer answer = script_(reads);
        *flags = answer.flags;
        // S_OK with a null sample is a valid answer of a source reader, and the one that the tests
        // about missing samples rest on.
        return answer.frames > 0 ? makeSample(answer.frames, sample) : S_OK;
    }

    // Describes the same layout that makeSample fills: float, two channels, at 48000 Hz. Each step
    // runs only if those before it succeeded, so the first failure is what the caller gets.
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD, IMFMediaType** type) override {
        HRESULT result = MFCreateMediaType(type);
        if (SUCCEEDED(result)) result = (*type)->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        if (SUCCEEDED(result)) result = (*type)->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
        if (SUCCEEDED(result)) result = (*type)->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 48000);
        if (SUCCEEDED(result)) result = (*type)->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
        return result;
    }

    // Hands out the object without adding a reference, which fits AddRef and Release below, as
    // they count nothing.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        *object = id == IID_IUnknown || id == IID_IMFSourceReader ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The readers live on the stack of a test, so the counts are constants and Release deletes
    // nothing. A reader must therefore outlive whatever holds a pointer to it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD, DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID, REFPROPVARIANT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD, REFGUID, PROPVARIANT*) override {
        return E_NOTIMPL;
    }

private:
    /// Stereo frames of silence.
    static HRESULT makeSample(size_t frames, IMFSample** sample) {
        // Two channels of four-byte floats: 4800 frames take 38400 bytes.
        const auto bytes = static_cast<DWORD>(frames * 2 * sizeof(float));
        ComPtr<IMFMediaBuffer> buffer;
        HRESULT result = MFCreateMemoryBuffer(bytes, buffer.put());
        // A new memory buffer has a current length of 0 whatever its capacity; without this the
        // sample would seem to hold no data.
        if (SUCCEEDED(result)) result = buffer->SetCurrentLength(bytes);
        if (SUCCEEDED(result)) result = MFCreateSample(sample);
        // The sample takes its own reference to the buffer, so the local one can go when this
        // returns. The reference to the sample passes to the caller.
        if (SUCCEEDED(result)) result = (*sample)->AddBuffer(buffer.get());
        return result;
    }

    std::function<Answer(int read)> script_;
};

// Runs each test between a start and a shutdown of Media Foundation, which makes the samples and
// media types that the scripted reader hands out.
class MfDecoderTest : public testing::Test {
protected:
    MfDecoderTest() {
        joinComApartment();
        EXPECT_EQ(MFStartup(MF_VERSION, MFSTARTUP_LITE), S_OK);
    }
    ~MfDecoderTest() override { MFShutdown(); }

    std::stop_source stop;
    // Built from the token of the source above, so it must be declared after it. readSamples gets
    // no token of its own: a stop reaches it through this sink.
    mrd::audio::ClipBuilder sink{stop.get_token()};
    std::string error;
};

// The stop is requested during the third read, and no fourth may follow. Being stopped counts as
// success, not as a decoding error.
TEST_F(MfDecoderTest, EndsOnAStopRequestWhileTheReaderAnswersWithoutSamples) {
    ScriptedReader reader([&](int read) {
        if (read == 3) stop.request_stop();
        // Odd reads report a stream tick and even ones nothing, so both kinds of answer without a
        // sample are met before the stop.
        return Answer{.flags = read % 2 ? DWORD(MF_SOURCE_READERF_STREAMTICK) : 0};
    });
    EXPECT_TRUE(MfDecoder::readSamples(reader, sink, &error)) << error;
    EXPECT_EQ(reader.reads, 3);
}

TEST_F(MfDecoderTest, EndsOnTheErrorFlagOrAfterTooManyAnswersWithoutSamples) {
    ScriptedReader flagged([](int) { return Answer{.flags = MF_SOURCE_READERF_ERROR}; });
    EXPECT_FALSE(MfDecoder::readSamples(flagged, sink, &error));
    EXPECT_THAT(error, StartsWith("the sound file stopped decoding (0x"));
    EXPECT_EQ(flagged.reads, 1);

    // Emptied so that the next check can't pass on the text left by the first reader.
    error.clear();
    ScriptedReader empty([](int) { return Answer{}; });
    EXPECT_FALSE(MfDecoder::readSamples(empty, sink, &error));
    EXPECT_THAT(error, StartsWith("the sound file stopped decoding (0x"));
    // The loop must give up by its own limit. Had the reader's E_ABORT ended it, the count would
    // be kGiveUp + 1.
    EXPECT_LT(empty.reads, ScriptedReader::kGiveUp);
}

// Reads 1 and 2 bring 4800 frames each, and read 3 brings 4800 more together with the end flag.
// The clip must hold 9600 frames, not 14400.
TEST_F(MfDecoderTest, EndsAtTheEndWithoutTheSampleThatCameWithIt) {
    ScriptedReader reader([](int read) {
        return read < 3 ? Answer{.frames = 4800}
                        : Answer{.flags = MF_SOURCE_READERF_ENDOFSTREAM, .frames = 4800};
    });
    EXPECT_TRUE(MfDecoder::readSamples(reader, sink, &error)) << error;
    EXPECT_EQ(reader.reads, 3);
    const mrd::audio::SharedClip clip = sink.finish();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames(), 2 * 4800u);
}

} // namespace
} // namespace quest
