#pragma once

#include <cstddef>
#include <string>

#include "audio/Decoder.h"

namespace mrd::audio {

/// Keeps a decoder to its contract with a sink. A codec may settle on its real format only with
/// its first samples, so the sink isn't told before then; after that the format must stay.
class PcmStream {
public:
    explicit PcmStream(PcmSink& sink) : sink_(sink) {}

    /// The format of the samples to come. False when it is unusable, or a change comes too late.
    bool setFormat(int sampleRate, int channels, std::string* error);

    int channels() const { return channels_; }

    /// Passes frames on in the format last set.
    void write(const float* interleaved, size_t frames);

    /// False once the sink has had enough, or its owner asked it to stop.
    bool wanted() const { return wanted_ && sink_.wanted(); }

    /// Tells the sink the format of a sound that had no samples.
    void finish() { begin(); }

private:
    void begin();

    PcmSink& sink_;
    int sampleRate_ = 0;
    int channels_ = 0;
    bool begun_ = false;
    bool wanted_ = true;
};

} // namespace mrd::audio
