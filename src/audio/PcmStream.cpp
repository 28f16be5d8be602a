/*
 * Holds the format a codec last reported and begins the sink with it at the first write that has
 * frames, or at finish if none came.
 */
#include "audio/PcmStream.h"

#include <cassert>
#include <utility>

#include "audio/SoundErrors.h"

namespace mrd::audio {

bool PcmStream::setFormat(int sampleRate, int channels, std::string* error) {
    if (sampleRate <= 0 || channels <= 0) return fail(error, kUnknownFormat);
    // Repeating the same format stays allowed after begin.
    if (begun_ && (sampleRate != sampleRate_ || channels != channels_)) {
        return fail(error, kFormatChanged);
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    return true;
}

void PcmStream::write(const float* interleaved, size_t frames) {
    if (frames == 0 || !wanted_) return;
    begin();
    // Once false, this stays false.
    wanted_ = sink_.write(interleaved, frames);
}

void PcmStream::begin() {
    assert(channels_ > 0);
    if (!std::exchange(begun_, true)) sink_.begin(sampleRate_, channels_);
}

} // namespace mrd::audio
