#include "platform/PictureHeader.h"

#include <webp/decode.h>

#include <string_view>

#include "platform/Webp.h"
#include "splat/Bytes.h"

namespace quest {
namespace {

using namespace std::literals;

// The signature, and the length and name of the first chunk, which holds the measures.
constexpr std::string_view kPngStart = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv;
constexpr size_t kPngSizeAt = kPngStart.size();

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0, kTemporary = 0x01;
constexpr uint8_t kFirstFrame = 0xC0, kLastFrame = 0xCF;
constexpr uint8_t kHuffmanTables = 0xC4, kArithmeticExtension = 0xC8, kArithmeticTables = 0xCC;
// A frame header: its length, the sample precision, then the height and the width.
constexpr size_t kFrameHeightAt = 3, kFrameWidthAt = 5, kFrameHeaderBytes = 7;

uint32_t loadBig16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

uint32_t loadBig32(const uint8_t* bytes) {
    return loadBig16(bytes) << 16 | loadBig16(bytes + 2);
}

bool isFrameHeader(uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables &&
           marker != kArithmeticExtension && marker != kArithmeticTables;
}

// The segments before the first scan, one of which is the frame's header.
std::optional<PictureSize> jpegSize(std::span<const uint8_t> bytes) {
    size_t at = 2;
    while (at + 2 <= bytes.size() && bytes[at] == kMarker) {
        const uint8_t marker = bytes[at + 1];
        if (marker == kMarker) { // padding
            ++at;
            continue;
        }
        at += 2;
        if (marker == kTemporary || (marker >= kFirstRestart && marker < kEndOfImage)) continue;
        if (marker == kEndOfImage || marker == kStartOfScan || at + 2 > bytes.size()) break;
        const size_t length = loadBig16(&bytes[at]);
        if (isFrameHeader(marker) && length >= kFrameHeaderBytes &&
            at + kFrameHeaderBytes <= bytes.size()) {
            return PictureSize{loadBig16(&bytes[at + kFrameWidthAt]),
                               loadBig16(&bytes[at + kFrameHeightAt])};
        }
        at += length;
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    if (text.starts_with(kPngStart) && bytes.size() >= kPngSizeAt + 8) {
        return PictureSize{loadBig32(&bytes[kPngSizeAt]), loadBig32(&bytes[kPngSizeAt + 4])};
    }
    if (text.size() >= 2 && uint8_t(text[0]) == kMarker && uint8_t(text[1]) == kStartOfImage) {
        return jpegSize(bytes);
    }
    WebPBitstreamFeatures canvas;
    if (isWebp(bytes) && WebPGetFeatures(bytes.data(), bytes.size(), &canvas) == VP8_STATUS_OK) {
        return PictureSize{uint32_t(canvas.width), uint32_t(canvas.height)};
    }
    return std::nullopt;
}

} // namespace quest
