// Whenever libjpeg, libpng or libwebp takes a picture's header, the header reader must give the
// measures that the codec found: on Windows the reader's answer is all that stands between a
// picture and a codec that decodes it whole. Of a JPEG it must also find what libjpeg's memory
// depends on, by which decodes are budgeted: its components, their sampling, and whether it keeps
// every coefficient.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "Fuzzer.h"
#include "Pictures.h"
#include "platform/PictureHeader.h"
#include "platform/Webp.h"
#include "splat/Bytes.h"

namespace mrd::fuzz {
namespace {

using Size = std::optional<quest::PictureSize>;

Size jpegSize(std::span<const uint8_t> bytes, std::optional<quest::PictureLayout>& layout) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf escape;
    info.err = jpeg_std_error(&errors);
    info.client_data = &escape;
    errors.output_message = [](j_common_ptr) {};
    errors.error_exit = [](j_common_ptr common) {
        std::longjmp(*static_cast<std::jmp_buf*>(common->client_data), 1);
    };
    jpeg_create_decompress(&info);
    Size size;
    if (!setjmp(escape)) {
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
            size = quest::PictureSize{info.image_width, info.image_height};
            layout =
                quest::PictureLayout{.format = quest::PictureFormat::Jpeg,
                                     .size = *size,
                                     .components = uint8_t(info.num_components),
                                     .wholeCoefficients = info.progressive_mode != 0 ||
                                                          info.comps_in_scan < info.num_components};
            for (int i = 0; i < info.num_components; ++i) {
                layout->sampling[i] = {uint8_t(info.comp_info[i].h_samp_factor),
                                       uint8_t(info.comp_info[i].v_samp_factor)};
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return size;
}

Size pngSize(std::span<const uint8_t> bytes) {
    png_image png{.version = PNG_IMAGE_VERSION};
    Size size;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        size = quest::PictureSize{png.width, png.height};
    }
    png_image_free(&png);
    return size;
}

// libwebp also takes a bare bitstream, but neither platform's decoder hands it one.
Size webpSize(std::span<const uint8_t> bytes) {
    WebPBitstreamFeatures canvas;
    if (!quest::isWebp(bytes) ||
        WebPGetFeatures(bytes.data(), bytes.size(), &canvas) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    return quest::PictureSize{uint32_t(canvas.width), uint32_t(canvas.height)};
}

} // namespace

std::vector<std::string> seeds() {
    return pictureSeeds();
}

void run(std::string_view input) {
    const std::span<const uint8_t> bytes = asBytes(input);
    const Size read = quest::pictureSizeOf(bytes);
    std::optional<quest::PictureLayout> jpeg;
    for (const Size& codec : {jpegSize(bytes, jpeg), pngSize(bytes), webpSize(bytes)}) {
        if (!codec) continue;
        assert(read && read->width == codec->width && read->height == codec->height);
    }
    if (!jpeg) return;
    const std::optional<quest::PictureLayout> layout = quest::pictureLayoutOf(bytes);
    assert(layout && layout->components == jpeg->components);
    // The reader may count a picture as keeping every coefficient where libjpeg doesn't, never
    // the other way.
    assert(layout->wholeCoefficients || !jpeg->wholeCoefficients);
    for (size_t i = 0; i < jpeg->components; ++i) {
        assert(layout->sampling[i].across == jpeg->sampling[i].across &&
               layout->sampling[i].down == jpeg->sampling[i].down);
    }
}

} // namespace mrd::fuzz
