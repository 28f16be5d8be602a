#include <gmock/gmock.h>

#include <array>
#include <latch>
#include <optional>
#include <thread>
#include <tuple>

#include "base/Text.h"
#include "platform/PictureHeader.h"
#include "platform/Services.h"
#include "scenes/Writers.h"
#include "splat/Bytes.h"

namespace mrd {
namespace {

using namespace std::literals;
using testing::ElementsAre;

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += char(hexDigit(hex[i]) << 4 | hexDigit(hex[i + 1]));
    }
    return bytes;
}

const Image kTranslucent{2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 10, 20, 30, 0, 1, 2, 3, 4}};

const std::string kTranslucentPng = fromHex(
    "89504e470d0a1a0a0000000d494844520000000200000002080600000072b60d240000001a4944415478da63f8cf"
    "c0f09fe13f43030397881c032313330b00318b03c42d582fcd0000000049454e44ae426082");

// (200, 100, 50) beside (9, 8, 7), at one bit a pixel.
const std::string kPalettePng = fromHex(
    "89504e470d0a1a0a0000000d4948445200000002000000010103000000ceecedc900000006504c5445090807c864"
    "327935a3a40000000a4944415478da6368000000820081da45083b0000000049454e44ae426082");

// 8 x 4 pixels of (200, 100, 50).
const std::string kJpeg =
    fromHex("ffd8ffe000104a46494600010100000100010000ffdb004300") + std::string(64, 1) +
    fromHex("ffdb004301") + std::string(64, 1) +
    fromHex(
        "ffc00011080004000803012200021101031101ffc4001500010100000000000000000000000000000006ffc4"
        "0014100100000000000000000000000000000000ffc40014010100000000000000000000000000000009ffc4"
        "0014110100000000000000000000000000000000ffda000c03010002110311003f009f00579b07ffd9");

// 8 x 8 pixels of inks (20, 120, 200, 40), which let (198, 114, 46) through, stored inverted behind
// an Adobe marker as most writers of inks store them.
const std::string kCmykJpeg = fromHex(
    "ffd8ffee000e41646f626500640000000000ffdb0043000101010101010101010101010101010101010101010101"
    "0101010101010101010101010101010101010101010101010101010101010101010101010101010101ffc0001408"
    "00080008044311004d11005911004b1100ffc4001f00000105010101010101000000000000000001020304050607"
    "08090a0bffc400b5100002010303020403050504040000017d010203000411051221314106135161072271143281"
    "91a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a5354"
    "55565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8"
    "a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7"
    "f8f9faffda000e0443004d0059004b00003f00fed62bb8afe6debfab8affd9");

// 4 x 4 pixels: first only the lower right quarter in red, then all of it in blue.
const std::string kAnimatedWebp = fromHex(
    "524946468400000057454250565038580a00000002000000030000030000414e494d06000000000000000000414e"
    "4d4628000000010000010000010000010000000000025650384c0f0000002f014000000710fd8ffe0722a2ff0100"
    "414e4d4628000000000000000000030000030000000000005650384c0f0000002f03c000000710d1fffe0722a2ff"
    "0100");

Image decoded(const std::string& bytes, uint32_t width = 0, uint32_t height = 0) {
    Image image{100, 100, LargeArray<uint8_t>(40000, 7)};
    std::string error;
    EXPECT_TRUE(quest::makeDecoder(width, height)(asBytes(bytes).data(), bytes.size(), image,
                                                  &error, kMaxImagePixels))
        << error;
    EXPECT_EQ(image.pixels.size(), 4 * image.width * image.height);
    return image;
}

std::vector<int> lastPixel(const Image& image) {
    return {image.pixels.end() - 4, image.pixels.end()};
}

auto isOrange() {
    const auto about = [](int value) {
        return testing::AllOf(testing::Ge(value - 2), testing::Le(value + 2));
    };
    return ElementsAre(about(200), about(100), about(50), 255);
}

TEST(PictureDecoder, GivesExactBytesWithStraightAlpha) {
    EXPECT_EQ(decoded(scenes::writeWebp(kTranslucent)).pixels, kTranslucent.pixels);
    EXPECT_EQ(decoded(kTranslucentPng).pixels, kTranslucent.pixels);
    EXPECT_THAT(decoded(kPalettePng).pixels, ElementsAre(200, 100, 50, 255, 9, 8, 7, 255));
    EXPECT_THAT(lastPixel(decoded(kJpeg)), isOrange());

    const Image firstFrame = decoded(kAnimatedWebp);
    EXPECT_EQ(firstFrame.width, 4u);
    EXPECT_THAT(lastPixel(firstFrame), ElementsAre(255, 0, 0, 255));
}

TEST(PictureDecoder, ScalesOnlyWhenBothMeasuresAreGiven) {
    EXPECT_EQ(decoded(kJpeg, 0, 320).height, 4u);
    EXPECT_EQ(decoded(kJpeg, 320, 0).width, 8u);
    for (const std::string& bytes : {kJpeg, scenes::writeWebp(decoded(kJpeg))}) {
        const Image image = decoded(bytes, 3, 7);
        EXPECT_EQ(std::pair(image.width, image.height), std::pair(3u, 7u));
        EXPECT_THAT(lastPixel(image), isOrange());
    }

    Image row{3, 1, {0, 0, 0, 0, 90, 0, 0, 0, 180, 0, 0, 30}};
    resizeImage(row, 2, 1);
    EXPECT_THAT(row.pixels, ElementsAre(30, 0, 0, 0, 150, 0, 0, 20));
}

TEST(PictureDecoder, RefusesAPictureLargerThanAskedBeforeAllocatingIt) {
    const auto webp = [](const char* size) {
        return scenes::writeWebp(kTranslucent).replace(21, 4, fromHex(size));
    };
    const auto jpeg = [](const char* size, std::string_view before = "") {
        return std::string(kJpeg)
            .replace(kJpeg.find("\xFF\xC0") + 5, 4, fromHex(size))
            .insert(kJpeg.find("\xFF\xC0"), before);
    };
    // The header's measures, and their check sum.
    const std::string png = std::string(kTranslucentPng)
                                .replace(16, 8, fromHex("0000200000002000"))
                                .replace(29, 4, fromHex("72aaca59"));
    // Larger than any caller takes, or than a texture of a splat scene may be.
    const std::tuple<std::string, uint64_t, std::string> cases[] = {
        {webp("00e0ff17"), kMaxImagePixels, "8193 x 8192"},
        {jpeg("20002001"), kMaxImagePixels, "8193 x 8192"},
        {webp("ffdfff17"), kMaxImagePixels / 2, "8192 x 8192"},
        {jpeg("20002000"), kMaxImagePixels / 2, "8192 x 8192"},
        {jpeg("20002000", "\x07\xFF\x00"sv), kMaxImagePixels / 2, "8192 x 8192"},
        {png, kMaxImagePixels / 2, "8192 x 8192"},
    };
    for (const auto& [bytes, maxPixels, size] : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(quest::makeDecoder(320, 320)(asBytes(bytes).data(), bytes.size(), image,
                                                  &error, maxPixels));
        EXPECT_EQ(error, "the picture is too large (" + size + ")");
        EXPECT_EQ(image.pixels.capacity(), 0u);
    }
}

// Pictures printed in inks open alike on both platforms, whether the inks are stored as they are
// or as luma, chroma and black; a colour space that neither shows is refused before the picture
// is allocated.
TEST(PictureDecoder, OpensInksAsLightAndRefusesUnknownColourSpacesUnallocated) {
    const size_t transform = kCmykJpeg.find("Adobe") + 11;
    const std::string ycck = std::string(kCmykJpeg).replace(transform, 1, "\x02");
    EXPECT_THAT(lastPixel(decoded(kCmykJpeg)), ElementsAre(198, 113, 46, 255));
    // Wine's codec reads these as inks too; libjpeg turns them from luma and chroma first.
    EXPECT_EQ(lastPixel(decoded(ycck))[3], 255);

    // Two components: the frame and the scan lose the third.
    std::string twoComponents = kJpeg;
    const size_t frame = twoComponents.find("\xFF\xC0"), scan = twoComponents.find("\xFF\xDA");
    twoComponents.replace(scan + 2, 9, fromHex("000a0201000211"));
    twoComponents.replace(frame + 2, 17, fromHex("000e080004000802012200021101"));
    Image image;
    std::string error;
    EXPECT_FALSE(quest::makeDecoder(0, 0)(asBytes(twoComponents).data(), twoComponents.size(),
                                          image, &error, kMaxImagePixels));
    EXPECT_NE(error, "");
    EXPECT_EQ(image.pixels.capacity(), 0u);
}

// Each header's measures as the codecs find them; when they take the picture it comes out at that
// size, and when they don't nothing reaches them.
TEST(PictureHeader, ReadsMeasuresAsTheCodecsDo) {
    const size_t frame = kJpeg.find("\xFF\xC0");
    const auto beforeFrame = [&](std::string_view bytes) {
        return std::string(kJpeg).insert(frame, bytes);
    };
    // A thumbnail's frame header inside an application segment is not the picture's.
    const std::string thumbnail = fromHex("ffe10010ffc0001108200020000301220002");
    const auto beforeHeader = [&](std::string_view chunk) {
        return std::string(kTranslucentPng).insert(8, chunk);
    };
    // One 2 x 2 picture in PNG, 22 bytes in.
    std::string icon = fromHex("00000100010002020000010020000000000016000000") + kTranslucentPng;
    icon[14] = char(kTranslucentPng.size());
    using Size = std::optional<std::pair<uint32_t, uint32_t>>;
    const Size jpegSize = std::pair(8u, 4u);
    const struct {
        const char* what;
        std::string bytes;
        Size size;
    } cases[] = {
        {"a stray byte", beforeFrame("\x07"), jpegSize},
        {"a stuffed zero", beforeFrame("\xFF\x00"sv), jpegSize},
        {"padding", beforeFrame("\xFF\xFF\xFF"), jpegSize},
        {"markers without a length", beforeFrame("\xFF\xD0\xFF\x01"), jpegSize},
        {"an empty comment", beforeFrame("\xFF\xFE\x00\x00"sv), jpegSize},
        {"a thumbnail", beforeFrame(thumbnail), jpegSize},
        {"a scan first", beforeFrame("\xFF\xDA\x00\x02"sv), std::nullopt},
        {"a second start", beforeFrame("\xFF\xD8"), std::nullopt},
        {"an unknown marker", beforeFrame("\xFF\x02\x00\x02"sv), std::nullopt},
        {"an end first", kJpeg.substr(0, frame) + "\xFF\xD9", std::nullopt},
        {"a frame header cut short", kJpeg.substr(0, frame + 8), std::nullopt},
        {"a PNG chunk before the header",
         beforeHeader(fromHex("0000000074655374"
                              "4dfb5aae")),
         std::pair(2u, 2u)},
        {"PNG data before the header",
         beforeHeader(fromHex("0000000049444154"
                              "35af061e")),
         std::nullopt},
        {"a PNG header cut short", kTranslucentPng.substr(0, 20), std::nullopt},
        {"a PNG signature alone", kTranslucentPng.substr(0, 8), std::nullopt},
        {"an icon holding a PNG", icon, std::nullopt},
        {"a lossless WebP", scenes::writeWebp(kTranslucent), std::pair(2u, 2u)},
        {"an animated WebP", kAnimatedWebp, std::pair(4u, 4u)},
        {"a WebP cut short", kAnimatedWebp.substr(0, 20), std::nullopt},
    };
    const ImageDecoder decoder = quest::makeDecoder(0, 0);
    for (const auto& [what, bytes, size] : cases) {
        const std::optional<quest::PictureSize> read = quest::pictureSizeOf(asBytes(bytes));
        EXPECT_EQ(read ? Size(std::pair(read->width, read->height)) : std::nullopt, size) << what;
        Image image;
        std::string error;
        const bool decoded =
            decoder(asBytes(bytes).data(), bytes.size(), image, &error, kMaxImagePixels);
        EXPECT_EQ(decoded, size.has_value()) << what << ": " << error;
        if (decoded && size) {
            EXPECT_EQ(std::pair(image.width, image.height), *size) << what;
        }
    }
}

// What the codecs' memory depends on, read from the header: a picture whose first scan lacks a
// component is decoded into a buffer of all its coefficients, progressive or not, and whatever
// can't be read is taken at its costliest, so that a budget never counts a cut picture as cheap.
TEST(PictureHeader, ReadsWhatADecodeHoldsFromTheHeader) {
    const size_t frame = kJpeg.find("\xFF\xC0"), scan = kJpeg.find("\xFF\xDA");
    const auto jpeg = [&](uint8_t marker, std::string_view scanComponents = "\x03") {
        std::string bytes = kJpeg;
        bytes[frame + 1] = char(marker);
        return bytes.replace(scan + 4, 1, scanComponents);
    };
    const auto png = [](std::string_view depthAndColour, std::string_view beforeData = "") {
        std::string bytes = std::string(kTranslucentPng).replace(24, 2, depthAndColour);
        return bytes.insert(kTranslucentPng.find("IDAT") - 4, beforeData);
    };
    const std::string transparency = fromHex(
        "000000027452"
        "4e5300000000000000");
    const struct {
        const char* what;
        std::string bytes;
        bool wholeCoefficients = false;
        uint8_t bitDepth = 8, colourType = 0;
        bool transparency = false, losslessWebp = false;
    } cases[] = {
        {"a baseline JPEG", kJpeg},
        {"a progressive JPEG", jpeg(0xC2), true},
        {"an arithmetic progressive JPEG", jpeg(0xCA), true},
        {"a JPEG that scans a component at a time", jpeg(0xC0, "\x01"), true},
        {"a JPEG cut before its scan", kJpeg.substr(0, scan), true},
        {"a 16-bit RGBA PNG", png("\x10\x06"), false, 16, 6},
        {"a palette PNG with transparency", png("\x08\x03", transparency), false, 8, 3, true},
        {"a PNG cut before its data", kTranslucentPng.substr(0, 40), false, 8, 6, true},
        {"a PNG cut in its header", kTranslucentPng.substr(0, 25), false, 16, 6, true},
        {"a lossless WebP", scenes::writeWebp(kTranslucent), false, 8, 0, false, true},
        {"an animated WebP", kAnimatedWebp, false, 8, 0, false, true},
    };
    for (const auto& c : cases) {
        const std::optional<quest::PictureLayout> layout = quest::pictureLayoutOf(asBytes(c.bytes));
        ASSERT_TRUE(layout) << c.what;
        EXPECT_EQ(layout->wholeCoefficients, c.wholeCoefficients) << c.what;
        if (layout->format == quest::PictureFormat::Png) {
            EXPECT_EQ(std::tuple(layout->bitDepth, layout->colourType, layout->transparency),
                      std::tuple(c.bitDepth, c.colourType, c.transparency))
                << c.what;
        }
        if (layout->format == quest::PictureFormat::Webp) {
            EXPECT_EQ(layout->losslessWebp, c.losslessWebp) << c.what;
        }
    }

    // libjpeg keeps 64 coefficients of two bytes for every block, each component's blocks in
    // whole units of its sampling: 3 bytes a pixel for 4:2:0, 6 for 4:4:4 and 2 for grey, as
    // measured of 8192 x 8192 progressive pictures.
    std::optional<quest::PictureLayout> layout = quest::pictureLayoutOf(asBytes(jpeg(0xC2)));
    EXPECT_EQ(layout->components, 3);
    EXPECT_EQ(quest::jpegCoefficientBytes(*layout), 6u * 128); // 8 x 4 pixels: 4 + 1 + 1 blocks
    layout->size = {8192, 8192};
    EXPECT_EQ(quest::jpegCoefficientBytes(*layout), 3 * kMaxImagePixels);
    layout->sampling[0] = {1, 1};
    EXPECT_EQ(quest::jpegCoefficientBytes(*layout), 6 * kMaxImagePixels);
    layout->components = 1;
    EXPECT_EQ(quest::jpegCoefficientBytes(*layout), 2 * kMaxImagePixels);
    layout->wholeCoefficients = false;
    EXPECT_EQ(quest::jpegCoefficientBytes(*layout), 0u);
}

// Paths budget by what the platform's codecs take; those take more than the picture handed back
// for every format but a few rows at a time, and a cut picture costs no less than a whole one.
TEST(PictureDecoder, CountsAtLeastWhatTheCodecHoldsAtItsPeak) {
    const ImageDecoder decoder = quest::makeDecoder(0, 0);
    const auto perPixel = [&](const std::string& bytes) {
        const std::optional<quest::PictureSize> size = quest::pictureSizeOf(asBytes(bytes));
        const std::optional<uint64_t> peak = decoder.peakBytes(asBytes(bytes).data(), bytes.size());
        EXPECT_TRUE(size && peak);
        return size && peak ? double(*peak) / (uint64_t(size->width) * size->height) : 0;
    };
    // Headers that claim 8192 x 8192 pixels, of a frame or scan type and a sampling.
    const auto jpeg = [](const std::string& from, uint8_t frameType, std::string_view sampling) {
        std::string bytes = from;
        const size_t frame = bytes.find("\xFF\xC0");
        bytes[frame + 1] = char(frameType);
        bytes.replace(frame + 5, 4, fromHex("20002000"));
        for (size_t i = 0; i < sampling.size(); ++i) {
            bytes[frame + 11 + 3 * i] = sampling[i];
        }
        return bytes;
    };
    const auto png = [](const std::string& from, std::string_view depthAndColour = "") {
        std::string bytes = std::string(from).replace(16, 8, fromHex("0000200000002000"));
        return bytes.replace(24, depthAndColour.size(), depthAndColour);
    };
    const std::string progressive = jpeg(kJpeg, 0xC2, "");
    const std::string baseline = jpeg(kJpeg, 0xC0, "");
    // Measured bytes a pixel of 8192 x 8192 decodes: what one holds at its peak. libjpeg keeps a
    // progressive picture's every coefficient, 2 bytes a sample, beside it; WIC keeps the picture
    // as it opened it, and converts it through a copy of that.
    const struct {
        const char* what;
        std::string bytes;
        double linux, windows;
    } cases[] = {
        {"a progressive 4:2:0 JPEG", progressive, 7.0, 10.2},
        {"a progressive 4:4:4 JPEG", jpeg(kJpeg, 0xC2, "\x11"), 9.9, 10.2},
        {"a progressive CMYK JPEG", jpeg(kCmykJpeg, 0xC2, ""), 11.9, 8.1},
        {"a baseline JPEG", baseline, 4.0, 4.0},
        {"a 16-bit RGBA PNG", png(kTranslucentPng, "\x10\x06"), 4.0, 20.2},
        {"an 8-bit RGBA PNG", png(kTranslucentPng), 4.0, 4.0},
        {"a palette PNG", png(kPalettePng), 4.0, 4.0},
        {"a lossless WebP", scenes::writeWebp(kTranslucent), 8.0, 8.0},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        EXPECT_GE(perPixel(c.bytes), c.windows) << c.what;
#else
        EXPECT_GE(perPixel(c.bytes), c.linux) << c.what;
#endif
    }
#ifdef _WIN32
    EXPECT_LT(perPixel(progressive), 10.2 + 0.5);
#else
    EXPECT_LT(perPixel(progressive), 7.0 + 0.5);
#endif
    EXPECT_GE(perPixel(baseline.substr(0, baseline.find("\xFF\xDA"))), perPixel(progressive));
    EXPECT_FALSE(decoder.peakBytes(asBytes(kJpeg).data(), 4));

    // A target size is a second picture, held with the first.
    const std::optional<uint64_t> own = decoder.peakBytes(asBytes(kJpeg).data(), kJpeg.size());
    const std::optional<uint64_t> scaled =
        quest::makeDecoder(100, 100).peakBytes(asBytes(kJpeg).data(), kJpeg.size());
    EXPECT_EQ(*scaled - *own, 100u * 100 * kPixelBytes);
}

// A progressive JPEG of side x side pixels (a multiple of 64) in one colour: a scan of the DC
// coefficients alone of each of its `components`, sampled alike, each the same as the one before,
// at one bit a block.
std::string progressiveJpeg(uint32_t side, uint8_t components) {
    const auto word = [](uint32_t value) { return std::string{char(value >> 8), char(value)}; };
    std::string frame = fromHex("ffc2") + word(8 + 3 * components) + "\x08" + word(side) +
                        word(side) + char(components);
    std::string scan = fromHex("ffda") + word(6 + 2 * components) + char(components);
    for (uint8_t id = 1; id <= components; ++id) {
        frame += std::string{char(id), 0x11, 0};
        scan += std::string{char(id), 0};
    }
    return fromHex("ffd8ffdb004300") + std::string(64, 1) + frame +
           fromHex("ffc40014000100000000000000000000000000000000") + scan + fromHex("000000") +
           std::string(side / 8 * side / 8 * components / 8, 0) + fromHex("ffd9");
}

// Pictures decoded on many threads at once, as a scene's are: those whose coefficients outgrow
// what a codec keeps in memory are no harder to decode than one alone.
TEST(PictureDecoder, DecodesLargeProgressivePicturesOnManyThreadsAtOnce) {
    const std::string bytes = progressiveJpeg(512, 3);
    ASSERT_TRUE(quest::pictureLayoutOf(asBytes(bytes))->wholeCoefficients);
    const ImageDecoder decoder = quest::makeDecoder(0, 0);
    constexpr int kThreads = 16, kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        std::latch start(kThreads);
        std::array<std::string, kThreads> errors;
        std::array<Image, kThreads> images;
        {
            std::vector<std::jthread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    if (!decoder(asBytes(bytes).data(), bytes.size(), images[i], &errors[i],
                                 kMaxImagePixels)) {
                        errors[i] = errors[i].empty() ? "failed" : errors[i];
                    }
                });
            }
        }
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_EQ(errors[i], "") << "round " << round << ", thread " << i;
            EXPECT_EQ(std::tuple(images[i].width, images[i].height), std::tuple(512u, 512u));
            EXPECT_EQ(images[i].pixels[0], images[i].pixels[images[i].pixels.size() - 4]);
        }
    }
}

// A codec may make the best of a picture whose end is missing, but none gets by without its start.
TEST(PictureDecoder, SurvivesPicturesCutAtAnyLength) {
    const ImageDecoder decoder = quest::makeDecoder(0, 0);
    for (const std::string& bytes : {kTranslucentPng, kJpeg, kAnimatedWebp}) {
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
            Image image;
            std::string error;
            if (decoder(cut.data(), cut.size(), image, &error, kMaxImagePixels)) {
                EXPECT_GT(length, 32u);
                EXPECT_EQ(image.pixels.size(), 4 * image.width * image.height);
            } else {
                EXPECT_NE(error, "");
                EXPECT_FALSE(decoder(cut.data(), cut.size(), image, nullptr, kMaxImagePixels));
            }
        }
    }
}

} // namespace
} // namespace mrd
