#pragma once

#include "audio/Decoder.h"

struct IMFSourceReader;

/// Decodes whatever sound files Media Foundation can read. It keeps nothing between calls.
class MfDecoder final : public mrd::audio::Decoder {
public:
    bool decode(const std::string& path, mrd::audio::PcmSink& sink, std::string* error) override;

    /// Passes the first audio stream of an open reader on to the sink, in the reader's current
    /// format, until its end, an error, or the sink wants no more.
    static bool readSamples(IMFSourceReader& reader, mrd::audio::PcmSink& sink, std::string* error);
};
