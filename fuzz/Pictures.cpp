#include "Pictures.h"

#include "measure/PngWriter.h"
#include "scenes/Jpeg.h"
#include "scenes/Writers.h"
#include "splat/Bytes.h"

namespace mrd::fuzz {

std::vector<std::string> pictureSeeds() {
    const Image image{3, 2, LargeArray<uint8_t>(3 * 2 * 4, 200)};
    const std::vector<uint8_t> jpegBytes = scenes::encodeJpeg(image);
    const std::vector<uint8_t> pngBytes = encodePng(image.width, image.height, image.pixels);
    const std::string jpeg(asText(jpegBytes)), png(asText(pngBytes));

    // A stray byte, a stuffed zero, padding and a restart marker before the frame header; a
    // chunk that libpng doesn't know before the PNG header.
    std::string odd = jpeg;
    odd.insert(odd.find("\xFF\xC0"), std::string("\x07\xFF\x00\xFF\xFF\xD0", 6));
    std::string early = png;
    early.insert(8, std::string("\0\0\0\0teSt\x4d\xfb\x5a\xae", 12));
    return {jpeg, png, scenes::writeWebp(image), odd, early};
}

} // namespace mrd::fuzz
