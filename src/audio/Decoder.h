#pragma once

#include <cstddef>
#include <string>

namespace mrd::audio {

/// Receives a decoded sound.
class PcmSink {
public:
    virtual ~PcmSink() = default;

    /// Called once, before any write.
    virtual void begin(int sampleRate, int channels) = 0;

    /// Takes `frames` x channels samples, nominally in -1..1. False when it wants no more.
    virtual bool write(const float* interleaved, size_t frames) = 0;

    /// False once it wants no more, as write would answer. Decoders ask it also between the reads
    /// that bring no samples, so that a stop request ends those too.
    virtual bool wanted() const { return true; }
};

/// Turns sound files into float samples at their own rate and channel count. Any thread may use it.
class Decoder {
public:
    virtual ~Decoder() = default;

    /// Decodes the local file at `path`, which may be deleted on return. True when the sink got
    /// the whole sound or all it wanted. After a failure, what the sink got is to be discarded.
    virtual bool decode(const std::string& path, PcmSink& sink, std::string* error) = 0;
};

} // namespace mrd::audio
