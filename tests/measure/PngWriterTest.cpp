/*
 * Encodes pixels as PNG and reads them back with the platform's own decoder, then checks refused
 * sizes and the step from premultiplied to straight alpha, the form that PNG stores.
 */
#include "measure/PngWriter.h"

#include <gmock/gmock.h>

#include <numeric>

#include "platform/Services.h"

namespace quest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(PngWriter, ThePlatformsDecoderGivesThePixelsBack) {
    Bytes pixels(301 * 7 * 4);
    // The bytes count up and wrap at 256, while a row has 1204, so neighbouring rows differ and a
    // shifted or swapped row would show.
    std::iota(pixels.begin(), pixels.end(), uint8_t(1));
    const Bytes png = mrd::encodePng(301, 7, pixels);

    mrd::Image image;
    std::string error;
    ASSERT_TRUE(makeDecoder(0, 0)(png.data(), png.size(), image, &error, mrd::kMaxImagePixels))
        << error;
    EXPECT_EQ(image.width, 301u);
    EXPECT_THAT(image.pixels, testing::ElementsAreArray(pixels));
    EXPECT_EQ(Bytes(png.end() - 12, png.end()),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWriter, RefusesASizeThatDoesNotMatch) {
    EXPECT_TRUE(mrd::encodePng(2, 2, Bytes(15)).empty());
    EXPECT_TRUE(mrd::encodePng(0, 2, {}).empty());
    EXPECT_TRUE(mrd::encodePng(1u << 31, 1u << 31, {}).empty()); // 2^64 bytes, which wraps to 0
}

TEST(PngWriter, UnpremultipliesWholePixels) {
    // 64 at alpha 128 becomes 127.5, rounded to 128; 200 at alpha 100 would be 510 and stops at
    // 255. Alpha 0 and the two bytes after the last whole pixel stay as they are.
    Bytes rgba = {64, 32, 0, 128, 200, 0, 0, 100, 9, 8, 7, 0, 1, 2, 3, 255, 50, 60};
    unpremultiplyAlpha(rgba);
    EXPECT_EQ(rgba, (Bytes{128, 64, 0, 128, 255, 0, 0, 100, 9, 8, 7, 0, 1, 2, 3, 255, 50, 60}));
}

} // namespace
} // namespace quest
