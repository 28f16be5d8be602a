/*
 * Decodes the first audio track of a file with FFmpeg into interleaved float samples. Packets go
 * from the container to the codec, and the frames that come out are converted and written to a
 * stream around the caller's sink, until the file ends or the stream wants no more. Opening must
 * succeed before samples are read, and a reader serves one file. FFmpeg reports failure by
 * negative numbers, which are handed up unchanged and turned into error text in one place.
 */
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "audio/PcmStream.h"
#include "audio/SoundErrors.h"
#include "base/Owned.h"
#include "platform/Services.h"

namespace {

using namespace mrd::audio;

/// FFmpeg frees an object through the address of its pointer.
template <auto function>
struct FreeWith {
    template <class Object>
    void operator()(Object* object) const {
        // The parameter is a copy, so the null that FFmpeg writes back doesn't reach the owner's
        // pointer.
        function(&object);
    }
};

template <class Object, auto function>
using AvPtr = mrd::Owned<Object*, FreeWith<function>>;

// A downloaded file must not lead to other files or to the network, as a playlist would.
constexpr char kProtocols[] = "file";
// One matching name of a demuxer is enough, so "mov" also admits MP4 and M4A, and "matroska" WebM.
constexpr char kContainers[] = "aac,aiff,asf,flac,matroska,mov,mp3,ogg,wav";

// Positive results pass as well as zero, as some calls return a count.
bool check(int result, const char* message, std::string* error) {
    return result >= 0 || mrd::fail(error, hresultText(message, result));
}

/// The decoding of one file.
class Reader {
public:
    explicit Reader(PcmSink& sink) : stream_(sink) {}

    bool open(const std::string& path, std::string* error) {
        if (!check(openContainer(path), kUnreadableFile, error)) return false;
        // Stops at the first audio track; others, such as a cover picture, are passed over.
        for (unsigned i = 0; i < file_->nb_streams && !track_; ++i) {
            const AVStream* track = file_->streams[i];
            if (track->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) track_ = track;
        }
        // The order matters: the codec is chosen from the track, and the format is read from the
        // opened codec. The first step that fails supplies the message.
        return check(track_ ? 0 : AVERROR_STREAM_NOT_FOUND, kNoSoundInFile, error) &&
               check(openCodec(), kNoDecoder, error) &&
               stream_.setFormat(codec_->sample_rate, codec_->ch_layout.nb_channels, error);
    }

    bool readSamples(std::string* error) {
        while (stream_.wanted()) {
            // Frames are taken until the codec asks for input, and only then is a packet sent, so
            // the codec has room for it. The end is reported here once the last frames held in the
            // codec are out.
            int result = avcodec_receive_frame(codec_.get(), frame_.get());
            if (result == AVERROR_EOF) break;
            if (result == AVERROR(EAGAIN)) {
                result = sendPacket();
            } else if (result >= 0) {
                const int channels = frame_->ch_layout.nb_channels;
                // Each frame's own rate and channels are put to the stream, as they can differ
                // from what the codec stated on opening.
                if (!stream_.setFormat(frame_->sample_rate, channels, error)) return false;
                result = writeFrame();
            }
            if (!check(result, kStoppedDecoding, error)) return false;
        }
        stream_.finish();
        return true;
    }

private:
    int openContainer(const std::string& path) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
        av_dict_set(&options, "format_whitelist", kContainers, 0);
        // Without the prefix, a name such as "a:b.mp3" would be read as one with the protocol "a".
        const std::string url = "file:" + path;
        const int result = avformat_open_input(file_.put(), url.c_str(), nullptr, &options);
        // Opening leaves in the dictionary the options that it didn't use, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        return result < 0 ? result : avformat_find_stream_info(file_.get(), nullptr);
    }

    int openCodec() {
        const AVCodec* codec = avcodec_find_decoder(track_->codecpar->codec_id);
        if (!codec) return AVERROR_DECODER_NOT_FOUND;
        codec_.reset(avcodec_alloc_context3(codec));
        // The packet and the frame were allocated with the reader, which had no way to report a
        // failure; it comes out here.
        if (!codec_ || !packet_ || !frame_) return AVERROR(ENOMEM);
        codec_->pkt_timebase = track_->time_base;
        const int result = avcodec_parameters_to_context(codec_.get(), track_->codecpar);
        return result < 0 ? result : avcodec_open2(codec_.get(), codec, nullptr);
    }

    /// Hands the codec the file's next packet, or tells it that there are no more.
    int sendPacket() {
        int result = av_read_frame(file_.get(), packet_.get());
        // The null packet makes the codec give out the frames it still holds, and then report the
        // end.
        if (result == AVERROR_EOF) return avcodec_send_packet(codec_.get(), nullptr);
        // A packet of another track is dropped with a result of 0, and readSamples() simply comes
        // round again. An empty one is dropped too, as it could be taken for the end of the
        // stream.
        if (result >= 0 && packet_->stream_index == track_->index && packet_->size > 0) {
            result = avcodec_send_packet(codec_.get(), packet_.get());
        }
        // Needed on every path, as the next read reuses the packet; the codec keeps its own
        // reference to data it still needs.
        av_packet_unref(packet_.get());
        return result;
    }

    /// Converts the frame to interleaved floats; its rate and channels stay.
    int writeFrame() {
        if (const int result = prepareConverter(); result < 0) return result;
        // A frame of 1024 samples in stereo needs 2048 floats. As the rate doesn't change, the
        // converter never has more to give than it was fed.
        samples_.resize(static_cast<size_t>(frame_->nb_samples) * stream_.channels());
        auto* out = reinterpret_cast<uint8_t*>(samples_.data());
        const int frames =
            swr_convert(converter_.get(), &out, frame_->nb_samples,
                        const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        if (frames > 0) stream_.write(samples_.data(), frames);
        return frames;
    }

    int prepareConverter() {
        const auto format = static_cast<AVSampleFormat>(frame_->format);
        // Built at the first frame, then kept until a frame arrives in another sample format.
        if (converter_ && format == converterInput_) return 0;
        converterInput_ = format;
        const int result = swr_alloc_set_opts2(
            converter_.put(), &frame_->ch_layout, AV_SAMPLE_FMT_FLT, frame_->sample_rate,
            &frame_->ch_layout, format, frame_->sample_rate, 0, nullptr);
        return result < 0 ? result : swr_init(converter_.get());
    }

    PcmStream stream_;
    AvPtr<AVFormatContext, avformat_close_input> file_;
    // Points into the container, which owns the track, so it holds only as long as that is open.
    const AVStream* track_ = nullptr;
    AvPtr<AVCodecContext, avcodec_free_context> codec_;
    AvPtr<AVPacket, av_packet_free> packet_{av_packet_alloc()};
    AvPtr<AVFrame, av_frame_free> frame_{av_frame_alloc()};
    AvPtr<SwrContext, swr_free> converter_;
    AVSampleFormat converterInput_ = AV_SAMPLE_FMT_NONE;
    std::vector<float> samples_;
};

class FfmpegDecoder final : public Decoder {
public:
    // Failures reach the log through the error text.
    FfmpegDecoder() { av_log_set_level(AV_LOG_QUIET); }

    bool decode(const std::string& path, PcmSink& sink, std::string* error) override {
        // A new reader for each file, so nothing carries over from one decoding to the next.
        Reader reader(sink);
        return reader.open(path, error) && reader.readSamples(error);
    }
};

} // namespace

std::unique_ptr<Decoder> quest::makeSoundDecoder() {
    return std::make_unique<FfmpegDecoder>();
}
