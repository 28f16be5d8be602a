#pragma once

#include <cstdint>
#include <string>

#include "base/Text.h"

// How decoders and outputs word their failures, the same on every platform.
namespace mrd::audio {

inline constexpr char kUnreadableFile[] = "Windows can't read this sound file";
inline constexpr char kNoSoundInFile[] = "no sound in the file";
inline constexpr char kNoDecoder[] = "Windows has no decoder for this sound format";
inline constexpr char kUnknownFormat[] = "the decoded format is unknown";
inline constexpr char kFormatChanged[] = "the sound file changes its format part-way";
inline constexpr char kStoppedDecoding[] = "the sound file stopped decoding";

/// `message` with the platform's error code.
inline std::string hresultText(const char* message, int32_t code) {
    return format("%s (0x%08x)", message, static_cast<uint32_t>(code));
}

} // namespace mrd::audio
