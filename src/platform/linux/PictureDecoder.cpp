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

// As WIC turns inks into light: each colour is what its ink and the black leave of the paper,
// rounded down. Files written with an Adobe marker store every ink inverted.
void inksToRgba(std::span<uint8_t> row, bool inverted) {
    for (size_t at = 0; at + 4 <= row.size(); at += 4) {
        uint8_t* pixel = &row[at];
        const unsigned flip = inverted ? 0 : 255;
        const unsigned black = pixel[3] ^ flip;
        for (size_t ink = 0; ink < 3; ++ink) {
            pixel[ink] = uint8_t((pixel[ink] ^ flip) * black / 255);
        }
        pixel[3] = 255;
    }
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
        // Decided before the picture is allocated: the codec would refuse a colour space that it
        // can't turn into RGBA only once decoding starts.
        const bool inks = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
        if (!inks && info_.jpeg_color_space != JCS_GRAYSCALE && info_.jpeg_color_space != JCS_RGB &&
            info_.jpeg_color_space != JCS_YCbCr) {
            return mrd::fail(error, mrd::format("JPEG: %d components in no colour space of a "
                                                "picture",
                                                info_.num_components));
        }
        if (!mrd::allocateImage(info_.image_width, info_.image_height, out, error, maxPixels)) {
            return false;
        }
        // Inks come four bytes a pixel, as RGBA does, and are turned into it in place.
        info_.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_start_decompress(&info_);
        const size_t stride = out.pixels.size() / out.height;
        while (info_.output_scanline < out.height) {
            JSAMPROW row = &out.pixels[info_.output_scanline * stride];
            jpeg_read_scanlines(&info_, &row, 1);
            if (inks) inksToRgba({row, stride}, info_.saw_Adobe_marker);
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

// What one decode holds at its peak, as measured of 8192 x 8192 pictures: the picture handed
// back, 4 bytes a pixel, and what the codec keeps beside it. libpng and a baseline JPEG decode a
// few rows at a time. A JPEG whose scans don't each hold every component (progressive ones, 7 to
// 10 bytes a pixel) keeps every coefficient of the picture. libwebp keeps a lossy picture's alpha
// plane and its own decode of it (6 bytes a pixel), and a lossless picture's every pixel in
// 4 bytes (8 in all).
std::optional<uint64_t> peakBytes(std::span<const uint8_t> bytes) {
    const std::optional<PictureLayout> layout = pictureLayoutOf(bytes);
    if (!layout) return std::nullopt;
    const uint64_t pixels = uint64_t(layout->size.width) * layout->size.height;
    uint64_t beside = 0;
    switch (layout->format) {
        case PictureFormat::Png: break;
        case PictureFormat::Jpeg: beside = jpegCoefficientBytes(*layout); break;
        case PictureFormat::Webp:
            beside = layout->losslessWebp ? pixels * 4 : layout->alpha ? pixels * 2 : 0;
            break;
    }
    return pixels * mrd::kPixelBytes + beside + codecRowBytes(layout->size.width);
}

} // namespace

mrd::ImageDecoder makeDecoder(uint32_t width, uint32_t height) {
    const auto decodeAtSize = [=](const uint8_t* bytes, size_t size, mrd::Image& out,
                                  std::string* error, uint64_t maxPixels) {
        if (!decode({bytes, size}, out, error, maxPixels)) return false;
        mrd::resizeImage(out, width, height);
        return true;
    };
    // A picture of another size is stretched into a copy while it is still held.
    const auto peakAtSize = [=](const uint8_t* bytes, size_t size) -> std::optional<uint64_t> {
        const std::optional<uint64_t> peak = peakBytes({bytes, size});
        if (!peak) return std::nullopt;
        return *peak + uint64_t(width) * height * mrd::kPixelBytes;
    };
    return {decodeAtSize, peakAtSize};
}

} // namespace quest
