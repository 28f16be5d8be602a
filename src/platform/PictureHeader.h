#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Some codecs decode a whole picture as soon as they open it, so a picture's size must be known
// before it is handed to them.
namespace quest {

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

enum class PictureFormat : uint8_t { Png, Jpeg, Webp };

/// As many as libjpeg takes.
inline constexpr size_t kMaxJpegComponents = 10;

/// How a JPEG stores one of its components: samples across and down for each block of the
/// component that has the most.
struct JpegSampling {
    uint8_t across = 1;
    uint8_t down = 1;
};

/// What a codec's memory depends on, as the header gives it: the measures, and how the samples
/// are stored. Fields of other formats keep their defaults.
struct PictureLayout {
    PictureFormat format = PictureFormat::Png;
    PictureSize size;

    // PNG: bits a sample, the colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA),
    // and whether a transparency chunk comes before the data, which codecs expand to alpha.
    uint8_t bitDepth = 8;
    uint8_t colourType = 0;
    bool transparency = false;

    // JPEG: the components, each with its sampling. A codec decodes a picture whose first scan
    // doesn't hold every component at full precision, progressive or not, into a buffer of the
    // whole picture's coefficients; so does it when the scan can't be found among the bytes.
    uint8_t components = 0;
    std::array<JpegSampling, kMaxJpegComponents> sampling{};
    bool wholeCoefficients = false;
    bool losslessJpeg = false;

    // WebP: lossless (VP8L), with an alpha plane, or animated (the measures are the canvas').
    bool losslessWebp = false;
    bool alpha = false;
    bool animated = false;
};

/// Whether the bytes start as a WebP, PNG or JPEG picture does.
bool hasPictureSignature(std::span<const uint8_t> bytes);

/// A WebP, PNG or JPEG picture's measures, read as libwebp, libpng and libjpeg read them: whenever
/// one of them takes the header, this gives the same measures. Nothing for any other format, and
/// for a header that ends too soon or that those codecs refuse before the measures.
std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes);

/// The layout of a picture whose measures pictureSizeOf reads, with the same measures. What lies
/// past the measures may be missing or cut short; what it would say is then taken at its costliest.
/// A JPEG of more components than kMaxJpegComponents has none: its codec refuses it.
std::optional<PictureLayout> pictureLayoutOf(std::span<const uint8_t> bytes);

/// What a codec holds besides whole pictures: a few rows of samples at most, and its tables.
inline uint64_t codecRowBytes(uint32_t width) {
    return uint64_t(width) * 64 + (64 << 10);
}

/// Bytes of the buffer that holds every coefficient of a JPEG, as its codec lays them out: whole
/// blocks of 64 two-byte values, each component in whole units of its sampling. 0 for a layout
/// that needs no such buffer.
uint64_t jpegCoefficientBytes(const PictureLayout& layout);

} // namespace quest
