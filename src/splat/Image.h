#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/LargeBlocks.h"

namespace mrd {

/// A picture's header may claim any size; one with more pixels is refused before it is allocated.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

/// As much as the largest picture takes without any compression.
inline constexpr uint64_t kMaxPictureFileBytes = kMaxImagePixels * 4;

/// What a decoded pixel holds: RGBA8.
inline constexpr uint64_t kPixelBytes = 4;

/// RGBA8 with straight alpha: rows of width x 4 bytes, top row first.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    LargeArray<uint8_t> pixels;
};

/// Refuses an empty picture, and one of more than `maxPixels`.
bool checkImageSize(uint32_t width, uint32_t height, std::string* error,
                    uint64_t maxPixels = kMaxImagePixels);

/// For decoders: checks the size, then gives `image` that size.
bool allocateImage(uint32_t width, uint32_t height, Image& image, std::string* error,
                   uint64_t maxPixels = kMaxImagePixels);

/// Stretches a picture to exactly that size, each new pixel being the mean of the area it covers.
/// Does nothing when either measure is 0.
void resizeImage(Image& image, uint32_t width, uint32_t height);

/// Decodes the first frame of a compressed picture; `error` may be null. A picture whose header
/// gives it more than `maxPixels` (at most kMaxImagePixels) is refused before anything is decoded.
/// It may be called from several threads at once. An empty decoder stands for a platform without
/// one.
///
/// `peakBytes` says, from the bytes' header alone, the most memory that decoding them holds at
/// once on this platform, the picture handed back included: codecs take from 4 to about 20 bytes
/// a pixel by format and platform, and this is the one place that knows which. It gives nothing
/// for bytes whose measures can't be read. Every path that decodes several pictures at once
/// budgets by it.
struct ImageDecoder {
    using Decode = std::function<bool(const uint8_t* bytes, size_t size, Image& out,
                                      std::string* error, uint64_t maxPixels)>;
    using PeakBytes = std::function<std::optional<uint64_t>(const uint8_t* bytes, size_t size)>;

    Decode decode;
    PeakBytes peakBytes;

    ImageDecoder() = default;
    ImageDecoder(std::nullptr_t) {} // NOLINT(google-explicit-constructor): as an empty function
    ImageDecoder(Decode decode, PeakBytes peakBytes)
        : decode(std::move(decode)), peakBytes(std::move(peakBytes)) {}
    /// A decoder that doesn't say what it costs, as tests' are: it counts kPixelBytes a pixel.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ImageDecoder> &&
             std::is_invocable_r_v<bool, F&, const uint8_t*, size_t, Image&, std::string*,
                                   uint64_t>)
        ImageDecoder(F function) // NOLINT(google-explicit-constructor): a decoder is its function
        : decode(std::move(function)) {}

    explicit operator bool() const { return bool(decode); }
    bool operator()(const uint8_t* bytes, size_t size, Image& out, std::string* error,
                    uint64_t maxPixels) const {
        return decode(bytes, size, out, error, maxPixels);
    }
};

} // namespace mrd
