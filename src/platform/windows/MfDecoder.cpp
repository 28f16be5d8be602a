/*
 * Turns a sound file into float samples by way of a Media Foundation source reader. decode sets up
 * COM and Media Foundation, opens the reader, narrows it to one audio stream and asks for floats,
 * in that order, then hands over to readSamples. That loop pulls samples and pushes them through a
 * PcmStream to the caller's sink, taking up the format again whenever the reader changes it.
 * Failures travel as HRESULTs until check turns them into an error text and a false result.
 */
#include "platform/windows/MfDecoder.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include "audio/PcmStream.h"
#include "audio/SoundErrors.h"
#include "platform/Services.h"
#include "platform/windows/Com.h"
#include "platform/windows/Wide.h"

namespace {

using namespace mrd::audio;
using quest::ComPtr;

constexpr DWORD kStream = MF_SOURCE_READER_FIRST_AUDIO_STREAM;

/// A reader that answers this often in a row with neither a sample nor an end is stuck.
constexpr int kMaxReadsWithoutSamples = 1000;

// Leaves the error alone on success, so calls can be chained with && and the first failure is the
// one told.
bool check(HRESULT result, const char* message, std::string* error) {
    return SUCCEEDED(result) || mrd::fail(error, hresultText(message, result));
}

/// Keeps Media Foundation started for its life.
struct MediaFoundation {
    const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_LITE);

    // Only a start that succeeded may be paired with a shutdown.
    ~MediaFoundation() {
        if (SUCCEEDED(started)) MFShutdown();
    }
};

// Ends the lock only; the reference to the buffer stays with its ComPtr.
struct Unlock {
    void operator()(IMFMediaBuffer* buffer) const { buffer->Unlock(); }
};

HRESULT openReader(const std::wstring& path, ComPtr<IMFSourceReader>& reader) {
    HRESULT result = MFCreateSourceReaderFromURL(path.c_str(), nullptr, reader.put());
    if (result != MF_E_UNSUPPORTED_BYTESTREAM_TYPE) return result;

    // A file without an extension isn't always looked into unless it has a content type.
    ComPtr<IMFByteStream> file;
    ComPtr<IMFAttributes> attributes;
    result = MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                          path.c_str(), file.put());
    // The attributes are another interface of the same stream object, so what is set on them
    // reaches the reader made from the stream.
    if (SUCCEEDED(result)) result = file->QueryInterface(IID_PPV_ARGS(attributes.put()));
    if (FAILED(result)) return result;
    attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"application/octet-stream");
    return MFCreateSourceReaderFromByteStream(file.get(), nullptr, reader.put());
}

/// Asks for floats and nothing else, so that the file's own rate and channels stay.
HRESULT askForFloats(IMFSourceReader& reader) {
    ComPtr<IMFMediaType> type;
    if (const HRESULT result = MFCreateMediaType(type.put()); FAILED(result)) return result;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
    return reader.SetCurrentMediaType(kStream, nullptr, type.get());
}

// Reads the type back because the one asked for was partial: rate and channels are known only from
// here. A type without a subtype leaves the zero GUID, which is refused as not float.
bool adoptFormat(IMFSourceReader& reader, PcmStream& stream, std::string* error) {
    ComPtr<IMFMediaType> type;
    if (!check(reader.GetCurrentMediaType(kStream, type.put()), kUnknownFormat, error)) {
        return false;
    }
    GUID subtype{};
    UINT32 rate = 0, channels = 0;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
    type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
    if (subtype != MFAudioFormat_Float) return mrd::fail(error, kUnknownFormat);
    return stream.setFormat(static_cast<int>(rate), static_cast<int>(channels), error);
}

HRESULT writeSample(IMFSample& sample, PcmStream& stream) {
    ComPtr<IMFMediaBuffer> buffer;
    BYTE* data = nullptr;
    DWORD bytes = 0;
    HRESULT result = sample.ConvertToContiguousBuffer(buffer.put());
    if (SUCCEEDED(result)) result = buffer->Lock(&data, nullptr, &bytes);
    if (FAILED(result)) return result;
    // Declared after the buffer's ComPtr, so it unlocks before the buffer is released.
    const mrd::Owned<IMFMediaBuffer*, Unlock> locked(buffer.get());
    // The count is in frames and needs the format set beforehand: 4096 bytes of stereo are 4096 /
    // (2 * 4) = 512.
    stream.write(reinterpret_cast<const float*>(data), bytes / (stream.channels() * sizeof(float)));
    return S_OK;
}

} // namespace

bool MfDecoder::decode(const std::string& path, PcmSink& sink, std::string* error) {
    quest::joinComApartment();
    // Must come before the reader, so that the reader is released before the shutdown.
    const MediaFoundation foundation;
    if (!check(foundation.started, "Media Foundation didn't start", error)) return false;

    ComPtr<IMFSourceReader> reader;
    if (!check(openReader(quest::toWide(path), reader), kUnreadableFile, error)) return false;

    // Streams left selected would be read along too, so all are switched off before one is
    // switched on.
    reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE);
    return check(reader->SetStreamSelection(kStream, TRUE), kNoSoundInFile, error) &&
           check(askForFloats(*reader.get()), kNoDecoder, error) &&
           readSamples(*reader.get(), sink, error);
}

// Every answer is looked at: a reader that keeps answering without samples ends on its error flag,
// at its end, at a stop request or after kMaxReadsWithoutSamples, never by a sample alone.
bool MfDecoder::readSamples(IMFSourceReader& reader, PcmSink& sink, std::string* error) {
    PcmStream stream(sink);
    if (!adoptFormat(reader, stream, error)) return false;
    for (int withoutSamples = 0; stream.wanted();) {
        DWORD flags = 0;
        ComPtr<IMFSample> sample;
        const HRESULT read = reader.ReadSample(kStream, 0, nullptr, &flags, nullptr, sample.put());
        if (!check(read, kStoppedDecoding, error)) return false;
        // After that flag the reader may be asked nothing more.
        if (flags & MF_SOURCE_READERF_ERROR)
            return mrd::fail(error, hresultText(kStoppedDecoding, E_FAIL));
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
        const bool changed = flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED;
        // Comes before the write, since a sample delivered with this flag is already in the new
        // format.
        if (changed && !adoptFormat(reader, stream, error)) return false;
        if (!sample) {
            // A gap in the stream gives no sample either, so 999 empty answers in a row pass and
            // the 1000th fails.
            if (++withoutSamples < kMaxReadsWithoutSamples) continue;
            return mrd::fail(error, hresultText(kStoppedDecoding, E_FAIL));
        }
        withoutSamples = 0;
        if (!check(writeSample(*sample.get(), stream), kStoppedDecoding, error)) return false;
    }
    // Reached at the end of the stream or when the sink wants no more; errors return without it.
    stream.finish();
    return true;
}

std::unique_ptr<Decoder> quest::makeSoundDecoder() {
    return std::make_unique<MfDecoder>();
}
