#include "audio/ClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mrd::audio {
namespace {

constexpr float kCentreChannelGain = 0.7071f;
constexpr float kFullScale = 32767;

/// The interpolation looks one frame back and this many ahead.
constexpr size_t kFramesAhead = 2;

/// The curve through four equally spaced values, at `t` of the way from `p0` to `p1`.
float catmullRom(float before, float p0, float p1, float p2, float t) {
    const float a1 = 0.5f * (p1 - before);
    const float a2 = before - 2.5f * p0 + 2 * p1 - 0.5f * p2;
    const float a3 = 0.5f * (p2 - before) + 1.5f * (p0 - p1);
    return ((a3 * t + a2) * t + a1) * t + p0;
}

int16_t toSample(float value) {
    if (std::isnan(value)) return 0;
    // Rounds halves away from zero; in double precision adding the half is exact.
    const double scaled = std::clamp(value, -1.0f, 1.0f) * kFullScale;
    return static_cast<int16_t>(scaled + std::copysign(0.5, scaled));
}

} // namespace

ClipBuilder::ClipBuilder(std::stop_token stop, size_t maxFrames)
    : stop_(std::move(stop)), maxFrames_(maxFrames) {}

void ClipBuilder::begin(int sampleRate, int channels) {
    sampleRate_ = sampleRate;
    channels_ = channels;
    clip_.monoSource = channels == 1;
    step_ = sampleRate > 0 ? static_cast<double>(sampleRate) / kSampleRate : 1;
    history_.assign(1, Frame{});
    readPos_ = 1;
}

bool ClipBuilder::write(const float* interleaved, size_t frames) {
    if (!accepting() || stop_.stop_requested()) return false;
    for (size_t i = 0; i < frames; ++i, interleaved += channels_) {
        Frame frame{interleaved[0], interleaved[channels_ > 1 ? 1 : 0]};
        if (channels_ > 2) {
            frame.left += interleaved[2] * kCentreChannelGain;
            frame.right += interleaved[2] * kCentreChannelGain;
        }
        history_.push_back(frame);
    }
    resample();
    return !full_;
}

SharedClip ClipBuilder::finish() {
    if (accepting()) {
        history_.resize(history_.size() + kFramesAhead);
        resample();
    }
    if (clip_.samples.empty()) return nullptr;
    clip_.samples.shrink_to_fit();
    return std::make_shared<const Clip>(std::move(clip_));
}

void ClipBuilder::resample() {
    for (;; readPos_ += step_) {
        const auto i = static_cast<size_t>(readPos_);
        if (i + kFramesAhead >= history_.size()) break;
        full_ = clip_.frames() >= maxFrames_;
        if (full_) break;
        const auto t = static_cast<float>(readPos_ - static_cast<double>(i));
        const Frame* p = &history_[i];
        clip_.samples.push_back(
            toSample(catmullRom(p[-1].left, p[0].left, p[1].left, p[2].left, t)));
        clip_.samples.push_back(
            toSample(catmullRom(p[-1].right, p[0].right, p[1].right, p[2].right, t)));
    }

    // One frame before the read position stays, for the next block to interpolate across the seam.
    const size_t used = std::min(static_cast<size_t>(readPos_) - 1, history_.size());
    history_.erase(history_.begin(), history_.begin() + static_cast<ptrdiff_t>(used));
    readPos_ -= static_cast<double>(used);
}

} // namespace mrd::audio
