#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "base/Owned.h"
#include "base/Text.h"
#include "platform/PictureHeader.h"
#include "platform/Services.h"
#include "platform/Webp.h"
#include "splat/Bytes.h"

namespace quest {
namespace {

bool decodePng(std::span<const uint8_t> bytes, mrd::Image& out, std::string* error,
               uint64_t maxPixels) {
    png_image png{.version = PNG_IMAGE_VERSION};
    const mrd::Owned<png_image*, mrd::ReleaseWith<png_image_free>> owner(&png);
    const auto damaged = [&] { return mrd::fail(error, mrd::format("PNG: %s", png.message)); };
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return damaged();
    if (!mrd::allocateImage(png.width, png.height, out, error, maxPixels)) return false;
    png.format = PNG_FORMAT_RGBA;
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB; // as on Windows, deep pictures aren't taken as linear
    return png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr) || damaged();
}

// libjpeg leaves by longjmp after an error, so whatever needs cleaning up lives here, outside the
// function that it jumps in.
class JpegReader {
public:
    JpegReader() {
        info_.err = jpeg_std_error(&errors_);
        info_.client_data = &escape_;
        errors_.output_message = [](j_common_ptr) {};
        errors_.error_exit = [](j_common_ptr info) {
            std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1);
        };
    }
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    bool decode(std::span<const uint8_t> bytes, mrd::Image& out, std::string* error,
                uint64_t maxPixels) {
        if (setjmp(escape_)) {
            char message[JMSG_LENGTH_MAX];
            errors_.format_message(reinterpret_cast<j_common_ptr>(&info_), message);
            return mrd::fail(error, mrd::format("JPEG: %s", message));
        }
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, bytes.data(), bytes.size());
        jpeg_read_header(&info_, TRUE);
        if (!mrd::allocateImage(info_.image_width, info_.image_height, out, error, maxPixels)) {
            return false;
        }
        info_.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info_);
        const size_t stride = out.pixels.size() / out.height;
        while (info_.output_scanline < out.height) {
            JSAMPROW row = &out.pixels[info_.output_scanline * stride];
            jpeg_read_scanlines(&info_, &row, 1);
        }
        return true;
    }

private:
    jpeg_decompress_struct info_{};
    jpeg_error_mgr errors_{};
    std::jmp_buf escape_{};
};

bool decode(std::span<const uint8_t> bytes, mrd::Image& out, std::string* error,
            uint64_t maxPixels) {
    const std::string_view start = mrd::asText(bytes);
    if (isWebp(bytes)) return decodeWebp(bytes, out, error, maxPixels);
    if (start.starts_with("\x89PNG")) return decodePng(bytes, out, error, maxPixels);
    if (start.starts_with("\xFF\xD8")) return JpegReader().decode(bytes, out, error, maxPixels);
    return mrd::fail(error, "not a WebP, PNG or JPEG picture");
}

// What one decode holds at its peak: the picture handed back.
std::optional<uint64_t> peakBytes(const uint8_t* bytes, size_t size) {
    const std::optional<PictureSize> measures = pictureSizeOf({bytes, size});
    if (!measures) return std::nullopt;
    return uint64_t(measures->width) * measures->height * mrd::kPixelBytes;
}

} // namespace

mrd::ImageDecoder makeDecoder(uint32_t width, uint32_t height) {
    const auto decodeAtSize = [=](const uint8_t* bytes, size_t size, mrd::Image& out,
                                  std::string* error, uint64_t maxPixels) {
        if (!decode({bytes, size}, out, error, maxPixels)) return false;
        mrd::resizeImage(out, width, height);
        return true;
    };
    return {decodeAtSize, peakBytes};
}

} // namespace quest
