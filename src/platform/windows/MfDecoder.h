#pragma once

#include "audio/Decoder.h"

/// Decodes whatever sound files Media Foundation can read. It keeps nothing between calls.
class MfDecoder final : public mrd::audio::Decoder {
public:
    bool decode(const std::string& path, mrd::audio::PcmSink& sink, std::string* error) override;
};
