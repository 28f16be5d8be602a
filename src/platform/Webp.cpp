#include "platform/Webp.h"

#include <webp/decode.h>

#include "base/Text.h"
#include "splat/Bytes.h"

namespace quest {
namespace {

constexpr size_t kTagBytes = 4;
constexpr size_t kChunkHeaderBytes = 8; // a tag and a size
constexpr size_t kFileHeaderBytes = 12; // "RIFF", a size and "WEBP"
constexpr size_t kFrameHeaderBytes = 16;
constexpr size_t kPixelBytes = 4;

// A still picture and its place on the canvas.
struct Frame {
    std::span<const uint8_t> bytes;
    uint32_t left = 0, top = 0;
};

// libwebp's decoder takes no animation, but it does take the chunks inside one of its frames.
Frame firstFrame(std::span<const uint8_t> file) {
    for (uint64_t at = kFileHeaderBytes; at + kChunkHeaderBytes <= file.size();) {
        const std::string_view tag = mrd::asText(file.subspan(at, kTagBytes));
        const uint64_t size = mrd::loadLittle<uint32_t>(&file[at + kTagBytes]);
        at += kChunkHeaderBytes;
        if (tag == "ANMF" && size >= kFrameHeaderBytes && at + size <= file.size()) {
            // The frame's header starts with half its x and half its y, in 24 bits each.
            const auto offset = [&](size_t field) {
                return 2 * (mrd::loadLittle<uint32_t>(&file[at + 3 * field]) & 0xFFFFFF);
            };
            return {file.subspan(at, size).subspan(kFrameHeaderBytes), offset(0), offset(1)};
        }
        at += size + size % 2;
    }
    return {};
}

} // namespace

bool isWebp(std::span<const uint8_t> bytes) {
    const std::string_view text = mrd::asText(bytes);
    return text.size() >= kFileHeaderBytes && text.starts_with("RIFF") &&
           text.substr(kChunkHeaderBytes).starts_with("WEBP");
}

bool decodeWebp(std::span<const uint8_t> bytes, mrd::Image& out, std::string* error,
                uint64_t maxPixels) {
    const auto damaged = [&] { return mrd::fail(error, "damaged WebP picture"); };
    WebPBitstreamFeatures canvas;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &canvas) != VP8_STATUS_OK) return damaged();
    mrd::Image image;
    if (!mrd::allocateImage(uint32_t(canvas.width), uint32_t(canvas.height), image, error,
                            maxPixels)) {
        return false;
    }

    const Frame frame = canvas.has_animation ? firstFrame(bytes) : Frame{bytes};
    if (frame.left >= image.width || frame.top >= image.height) return damaged();
    const size_t stride = image.width * kPixelBytes;
    const std::span target =
        std::span(image.pixels).subspan(frame.top * stride + frame.left * kPixelBytes);
    if (!WebPDecodeRGBAInto(frame.bytes.data(), frame.bytes.size(), target.data(), target.size(),
                            int(stride))) {
        return damaged();
    }
    out = std::move(image);
    return true;
}

} // namespace quest
