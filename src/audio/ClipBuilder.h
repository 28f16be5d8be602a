#pragma once

#include <stop_token>
#include <vector>

#include "audio/Clip.h"
#include "audio/Decoder.h"

namespace mrd::audio {

/// A longer sound is cut here.
inline constexpr size_t kMaxClipMinutes = 10;
inline constexpr size_t kMaxClipFrames = kMaxClipMinutes * 60 * kSampleRate;

/// Turns a decoder's samples into a clip as they come: mixes them to stereo and resamples them,
/// keeping only a few frames of the input.
class ClipBuilder final : public PcmSink {
public:
    /// Wants no more samples once the clip holds `maxFrames` or `stop` is requested.
    explicit ClipBuilder(std::stop_token stop = {}, size_t maxFrames = kMaxClipFrames);

    void begin(int sampleRate, int channels) override;
    bool write(const float* interleaved, size_t frames) override;
    bool wanted() const override { return !full_ && !stop_.stop_requested(); }

    /// Plays out the last input frames and gives the clip up; null when it has no samples.
    SharedClip finish();

    /// Whether some of the sound was left out for its length.
    bool full() const { return full_; }

private:
    struct Frame {
        float left = 0, right = 0;
    };

    bool accepting() const { return sampleRate_ > 0 && channels_ > 0 && !full_; }
    void resample();

    std::stop_token stop_;
    int sampleRate_ = 0;
    int channels_ = 0;
    double step_ = 1;    ///< input frames per output frame
    double readPos_ = 0; ///< in history_
    std::vector<Frame> history_;
    Clip clip_;
    size_t maxFrames_;
    bool full_ = false;
};

} // namespace mrd::audio
