#include "platform/PictureHeader.h"

#include <webp/decode.h>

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

// The first frame header, which comes before the first scan.
std::optional<PictureSize> jpegSize(std::span<const uint8_t> bytes) {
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
            return PictureSize{loadBig16(&bytes[at + kFrameWidthAt]),
                               loadBig16(&bytes[at + kFrameHeightAt])};
        }
        // A second start, an end or a scan before the frame, and unknown markers, fail the codec.
        if (!isSkippedSegment(*marker) || at + kLengthBytes > bytes.size()) return std::nullopt;
        at += std::max<size_t>(loadBig16(&bytes[at]), kLengthBytes);
    }
}

// libpng takes chunks that it doesn't know before the header chunk, but no image data.
std::optional<PictureSize> pngSize(std::span<const uint8_t> bytes) {
    for (size_t at = kPngSignature.size(); at + kChunkHeaderBytes <= bytes.size();) {
        const uint32_t length = loadBig32(&bytes[at]);
        const std::string_view name = mrd::asText(bytes.subspan(at + 4, 4));
        if (length > kMaxChunkBytes || name == "IDAT" || name == "IEND") return std::nullopt;
        at += kChunkHeaderBytes;
        if (name == "IHDR") {
            if (length != kHeaderChunkBytes || at + kMeasureBytes > bytes.size()) {
                return std::nullopt;
            }
            return PictureSize{loadBig32(&bytes[at]), loadBig32(&bytes[at + 4])};
        }
        at += size_t(length) + kChecksumBytes;
    }
    return std::nullopt;
}

bool isJpeg(std::string_view text) {
    return text.size() >= 2 && uint8_t(text[0]) == kMarker && uint8_t(text[1]) == kStartOfImage;
}

} // namespace

bool hasPictureSignature(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    return text.starts_with(kPngSignature) || isJpeg(text) || isWebp(bytes);
}

std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    if (text.starts_with(kPngSignature)) return pngSize(bytes);
    if (isJpeg(text)) return jpegSize(bytes);
    WebPBitstreamFeatures canvas;
    if (isWebp(bytes) && WebPGetFeatures(bytes.data(), bytes.size(), &canvas) == VP8_STATUS_OK) {
        return PictureSize{uint32_t(canvas.width), uint32_t(canvas.height)};
    }
    return std::nullopt;
}

} // namespace quest
