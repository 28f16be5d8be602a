#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mrd::audio {

/// Every clip, and the mix, is stereo at this many frames a second.
inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;

/// The most memory that the clips of one scene may take: about 35 minutes.
inline constexpr size_t kClipBudgetMiB = 384;
inline constexpr size_t kClipBudgetBytes = kClipBudgetMiB << 20;

/// A decoded sound. It never changes once it is shared.
struct Clip {
    std::vector<int16_t> samples; ///< left, right, left, …
    bool monoSource = false;      ///< the file had one channel, which both sides now hold

    size_t frames() const { return samples.size() / kChannels; }
    size_t bytes() const { return samples.size() * sizeof(int16_t); }
    double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
};

using SharedClip = std::shared_ptr<const Clip>;

} // namespace mrd::audio
