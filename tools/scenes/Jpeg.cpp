/*
 * Compresses an image row by row into a JPEG file in memory with libjpeg.
 */
#include "scenes/Jpeg.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace mrd::scenes {

std::vector<uint8_t> encodeJpeg(const Image& image) {
    constexpr int kQuality = 92;
    jpeg_error_mgr errors;
    jpeg_compress_struct jpeg{.err = jpeg_std_error(&errors)};
    jpeg_create_compress(&jpeg);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &bytes, &size);

    jpeg.image_width = image.width;
    jpeg.image_height = image.height;
    // Four bytes are stepped over per pixel, but RGBX makes the library ignore the fourth.
    jpeg.input_components = 4;
    jpeg.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, kQuality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < image.height) {
        auto* row =
            const_cast<JSAMPROW>(&image.pixels[size_t(jpeg.next_scanline) * image.width * 4]);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);

    std::vector<uint8_t> file(bytes, bytes + size);
    // jpeg_mem_dest was given no buffer, so the library allocated one with malloc, which the
    // caller has to free after copying.
    std::free(bytes);
    return file;
}

} // namespace mrd::scenes
