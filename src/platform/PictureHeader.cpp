#include "platform/PictureHeader.h"

#include <webp/decode.h>

#include <algorithm>
#include <string_view>

#include "platform/Webp.h"
#include "splat/Bytes.h"

namespace quest {
namespace {

using namespace std::literals;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n"sv;
// Every chunk is its length, its name, its data and a check sum.
constexpr size_t kChunkHeaderBytes = 8, kChecksumBytes = 4;
constexpr uint32_t kMaxChunkBytes = 0x7FFFFFFF;
constexpr uint32_t kHeaderChunkBytes = 13; // the width, the height and five single bytes
constexpr size_t kMeasureBytes = 8;

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStuffedZero = 0x00, kTemporary = 0x01;
constexpr uint8_t kFirstFrame = 0xC0, kLastFrame = 0xCF;
constexpr uint8_t kHuffmanTables = 0xC4, kExtension = 0xC8, kArithmeticTables = 0xCC;
constexpr uint8_t kFirstRestart = 0xD0, kLastRestart = 0xD7;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kQuantisationTables = 0xDB, kLineCount = 0xDC, kRestartInterval = 0xDD;
constexpr uint8_t kFirstApplication = 0xE0, kLastApplication = 0xEF, kComment = 0xFE;
// A frame header: its length, the sample precision, then the height and the width, the number of
// components and three bytes for each. libjpeg takes none without a component.
constexpr size_t kFrameHeightAt = 3, kFrameWidthAt = 5, kFrameFieldBytes = 7;
constexpr size_t kFrameFixedBytes = 8, kComponentBytes = 3;
constexpr size_t kMinFrameHeaderBytes = kFrameFixedBytes + kComponentBytes;
constexpr size_t kLengthBytes = 2;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr int kMaxSamplingFactor = 4;
// A block of coefficients: 8 x 8 of two bytes.
constexpr uint64_t kBlockSide = 8, kBlockBytes = kBlockSide * kBlockSide * 2;

constexpr uint8_t kDeepestPngSample = 16, kPngRgba = 6;
// WebPBitstreamFeatures::format
constexpr int kLossyWebp = 1, kLosslessWebp = 2;

uint32_t loadBig16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

uint32_t loadBig32(const uint8_t* bytes) {
    return loadBig16(bytes) << 16 | loadBig16(bytes + 2);
}

bool isFrameHeader(uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables &&
           marker != kExtension && marker != kArithmeticTables;
}

// The markers that libjpeg skips by their length before the frame header. It stops at any other.
bool isSkippedSegment(uint8_t marker) {
    return marker == kHuffmanTables || marker == kArithmeticTables ||
           marker == kQuantisationTables || marker == kLineCount || marker == kRestartInterval ||
           (marker >= kFirstApplication && marker <= kLastApplication) || marker == kComment;
}

// The next marker after `at`, read as libjpeg reads it: bytes other than 0xFF are passed over,
// a run of 0xFF is one, and 0xFF 0x00 is entropy-coded data, not a marker.
std::optional<uint8_t> nextMarker(std::span<const uint8_t> bytes, size_t& at) {
    for (;;) {
        while (at < bytes.size() && bytes[at] != kMarker)
            ++at;
        while (at < bytes.size() && bytes[at] == kMarker)
            ++at;
        if (at >= bytes.size()) return std::nullopt;
        const uint8_t marker = bytes[at++];
        if (marker != kStuffedZero) return marker;
    }
}

bool isProgressive(uint8_t frame) {
    return frame == 0xC2 || frame == 0xC6 || frame == 0xCA || frame == 0xCE;
}

bool isLossless(uint8_t frame) {
    return frame == 0xC3 || frame == 0xC7 || frame == 0xCB || frame == 0xCF;
}

// Whether the first scan after the frame header, at `at`, holds every one of the frame's
// components. When it can't be found the codec stops before it decodes anything, or reads on
// where this doesn't follow; either way it is taken as not.
bool firstScanHoldsAll(std::span<const uint8_t> bytes, size_t at, uint8_t components) {
    for (;;) {
        const std::optional<uint8_t> marker = nextMarker(bytes, at);
        if (!marker || at + kLengthBytes > bytes.size()) return false;
        if (*marker == kStartOfScan) {
            return at + kLengthBytes < bytes.size() && bytes[at + kLengthBytes] == components;
        }
        if (!isSkippedSegment(*marker)) return false;
        at += std::max<size_t>(loadBig16(&bytes[at]), kLengthBytes);
    }
}

// The first frame header, which comes before the first scan.
std::optional<PictureLayout> jpegLayout(std::span<const uint8_t> bytes) {
    size_t at = 2;
    for (;;) {
        const std::optional<uint8_t> marker = nextMarker(bytes, at);
        if (!marker) return std::nullopt;
        if (*marker == kTemporary || (*marker >= kFirstRestart && *marker <= kLastRestart)) {
            continue; // no length, no content
        }
        if (isFrameHeader(*marker)) {
            if (at + kFrameFieldBytes > bytes.size() ||
                loadBig16(&bytes[at]) < kMinFrameHeaderBytes) {
                return std::nullopt;
            }
            PictureLayout layout{.format = PictureFormat::Jpeg,
                                 .size = {loadBig16(&bytes[at + kFrameWidthAt]),
                                          loadBig16(&bytes[at + kFrameHeightAt])}};
            layout.losslessJpeg = isLossless(*marker);
            const size_t count = at + kFrameFieldBytes < bytes.size() ? bytes[at + kFrameFieldBytes]
                                                                      : kMaxJpegComponents;
            // Components cut off are taken at their costliest: as many as may be, each at full
            // resolution.
            layout.components = uint8_t(std::min<size_t>(count, UINT8_MAX));
            for (size_t i = 0; i < std::min(count, kMaxJpegComponents); ++i) {
                const size_t factors = at + kFrameFixedBytes + i * kComponentBytes + 1;
                if (factors >= bytes.size()) break;
                const auto clamp = [](int factor) {
                    return uint8_t(std::clamp(factor, 1, kMaxSamplingFactor));
                };
                layout.sampling[i] = {clamp(bytes[factors] >> 4), clamp(bytes[factors] & 0xF)};
            }
            layout.wholeCoefficients =
                isProgressive(*marker) ||
                !firstScanHoldsAll(bytes, at + loadBig16(&bytes[at]), layout.components);
            return layout;
        }
        // A second start, an end or a scan before the frame, and unknown markers, fail the codec.
        if (!isSkippedSegment(*marker) || at + kLengthBytes > bytes.size()) return std::nullopt;
        at += std::max<size_t>(loadBig16(&bytes[at]), kLengthBytes);
    }
}

// Whether a transparency chunk comes between the header chunk and the data that starts at `at`;
// when the data can't be reached, it is taken as if one did.
bool hasTransparency(std::span<const uint8_t> bytes, size_t at) {
    while (at + kChunkHeaderBytes <= bytes.size()) {
        const uint32_t length = loadBig32(&bytes[at]);
        const std::string_view name = mrd::asText(bytes.subspan(at + 4, 4));
        if (name == "tRNS") return true;
        if (name == "IDAT" || name == "IEND") return false;
        if (length > kMaxChunkBytes) break;
        at += kChunkHeaderBytes + size_t(length) + kChecksumBytes;
    }
    return true;
}

// libpng takes chunks that it doesn't know before the header chunk, but no image data.
std::optional<PictureLayout> pngLayout(std::span<const uint8_t> bytes) {
    for (size_t at = kPngSignature.size(); at + kChunkHeaderBytes <= bytes.size();) {
        const uint32_t length = loadBig32(&bytes[at]);
        const std::string_view name = mrd::asText(bytes.subspan(at + 4, 4));
        if (length > kMaxChunkBytes || name == "IDAT" || name == "IEND") return std::nullopt;
        at += kChunkHeaderBytes;
        if (name == "IHDR") {
            if (length != kHeaderChunkBytes || at + kMeasureBytes > bytes.size()) {
                return std::nullopt;
            }
            PictureLayout layout{.format = PictureFormat::Png,
                                 .size = {loadBig32(&bytes[at]), loadBig32(&bytes[at + 4])}};
            // Cut short, the picture is taken at its deepest.
            const bool whole = at + kHeaderChunkBytes <= bytes.size();
            layout.bitDepth = whole ? bytes[at + kMeasureBytes] : kDeepestPngSample;
            layout.colourType = whole ? bytes[at + kMeasureBytes + 1] : kPngRgba;
            layout.transparency =
                !whole || hasTransparency(bytes, at + kHeaderChunkBytes + kChecksumBytes);
            return layout;
        }
        at += size_t(length) + kChecksumBytes;
    }
    return std::nullopt;
}

bool isJpeg(std::string_view text) {
    return text.size() >= 2 && uint8_t(text[0]) == kMarker && uint8_t(text[1]) == kStartOfImage;
}

std::optional<PictureLayout> anyLayout(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    if (text.starts_with(kPngSignature)) return pngLayout(bytes);
    if (isJpeg(text)) return jpegLayout(bytes);
    WebPBitstreamFeatures canvas;
    if (!isWebp(bytes) || WebPGetFeatures(bytes.data(), bytes.size(), &canvas) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    // An animation's frames may each be lossy or lossless: it is taken at its costliest.
    const bool mixed = canvas.format != kLossyWebp && canvas.format != kLosslessWebp;
    return PictureLayout{.format = PictureFormat::Webp,
                         .size = {uint32_t(canvas.width), uint32_t(canvas.height)},
                         .losslessWebp = mixed || canvas.format == kLosslessWebp,
                         .alpha = mixed || canvas.has_alpha != 0,
                         .animated = canvas.has_animation != 0};
}

} // namespace

bool hasPictureSignature(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    return text.starts_with(kPngSignature) || isJpeg(text) || isWebp(bytes);
}

std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes) {
    const std::optional<PictureLayout> layout = anyLayout(bytes);
    if (!layout) return std::nullopt;
    return layout->size;
}

std::optional<PictureLayout> pictureLayoutOf(std::span<const uint8_t> bytes) {
    std::optional<PictureLayout> layout = anyLayout(bytes);
    if (layout && layout->components > kMaxJpegComponents) return std::nullopt;
    return layout;
}

uint64_t jpegCoefficientBytes(const PictureLayout& layout) {
    if (layout.format != PictureFormat::Jpeg || !layout.wholeCoefficients) return 0;
    const size_t count = std::min<size_t>(layout.components, kMaxJpegComponents);
    uint64_t across = 1, down = 1;
    for (size_t i = 0; i < count; ++i) {
        across = std::max<uint64_t>(across, layout.sampling[i].across);
        down = std::max<uint64_t>(down, layout.sampling[i].down);
    }
    const auto roundUp = [](uint64_t value, uint64_t unit) {
        return (value + unit - 1) / unit * unit;
    };
    uint64_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const JpegSampling sampling = layout.sampling[i];
        const uint64_t blocksAcross =
            (uint64_t(layout.size.width) * sampling.across + across * kBlockSide - 1) /
            (across * kBlockSide);
        const uint64_t blocksDown =
            (uint64_t(layout.size.height) * sampling.down + down * kBlockSide - 1) /
            (down * kBlockSide);
        bytes += roundUp(blocksAcross, sampling.across) * roundUp(blocksDown, sampling.down) *
                 kBlockBytes;
    }
    return bytes;
}

} // namespace quest
