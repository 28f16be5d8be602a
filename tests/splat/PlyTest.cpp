/*
 * Feeds files built in memory to the PLY, compressed PLY and .splat readers and compares the
 * splats or the exact error. Most tests write a good file from a seeded scene, change one piece of
 * its header and read it again through `read`, which gathers everything a reader returns in a
 * Result. Others append bytes by hand after a header, in which case the order of the values must
 * follow the order of the properties declared. Sizes that overflow, files cut short and limits on
 * spherical harmonics are covered for the formats they concern.
 */
#include "splat/Ply.h"

#include "base/Text.h"
#include "scenes/Packing.h"
#include "splat/DotSplat.h"
#include "splat/Fixtures.h"

namespace mrd::test {
namespace {

using scenes::appendLittle;
using scenes::writeCompressedPly;
using scenes::writePly;

struct Result {
    SplatSet set;
    uint32_t total = 0;
    std::string error;
};

// The file is only viewed, not copied, which is fine as the reading ends before this returns.
// Every call also checks that a reader reports an error exactly when it fails.
Result read(const std::string& file, const SplatReadOptions& options = {},
            decltype(&readPly) reader = readPly) {
    Result result;
    const bool ok = reader(ByteSource::fromMemory(asBytes(file)), options, result.set,
                           &result.total, &result.error);
    EXPECT_EQ(ok, result.error.empty());
    return result;
}

std::string repeated(const std::string& text, size_t times) {
    std::string result;
    while (times-- > 0) {
        result += text;
    }
    return result;
}

TEST(Ply, ReadsEveryScalarTypeAndSkipsOtherElements) {
    // Line ends, blank lines and both families of type names are mixed on purpose. The faces come
    // first, so their 70,000 bytes have to be skipped to reach the vertex.
    std::string file =
        "ply\r\nformat binary_little_endian 1.0\r\ncomment by hand\n\nelement face 70000\n"
        "property uint8 a\nelement vertex 1\nproperty char x\nproperty short y\nproperty int z\n"
        "property uchar rot_1\nproperty ushort rot_0\nproperty uint rot_3\nproperty double rot_2\n";
    // "x" is declared a second time, and the first one counts. A lone f_rest_0 doesn't make a full
    // band, so no harmonics are kept.
    for (const char* name : {"scale_0", "scale_1", "scale_2", "opacity", "f_dc_0", "f_dc_1",
                             "f_dc_2", "x", "f_rest_0"}) {
        file += format("property\tfloat32  %s\n", name);
    }
    // The data for this last element is missing, which does no harm because nothing after the
    // vertices is read.
    file += "element absent 5\nproperty float a\nend_header\n" + std::string(70000, 'f');
    appendLittle(file, int8_t(-2));
    appendLittle(file, int16_t(-300));
    appendLittle(file, int32_t(-70000));
    appendLittle(file, uint8_t(200));
    appendLittle(file, uint16_t(400));
    appendLittle(file, uint32_t(400));
    appendLittle(file, -800.0);
    // In the order declared above: three scales as logarithms, the opacity before its sigmoid,
    // three colour terms, then the second x and f_rest_0.
    appendLittle(file, std::array<float, 9>{0, 1, -1, INFINITY, 0, 1, -10, 99, 99});

    const auto [set, total, error] = read(file);
    EXPECT_THAT(set.positions, near({-2, -300, -70000}));
    // The file has w first and the result has it last. The length of (200, -800, 400, 400) is
    // 1000, so dividing by it gives these values.
    EXPECT_THAT(set.rotations, near({0.2f, -0.8f, 0.4f, 0.4f}));
    EXPECT_THAT(set.scales, near({1, 2.71828f, 0.36788f}));
    // A colour is 0.5 + 0.28209 times its term and isn't clamped, hence -2.32095 for -10. An
    // infinite opacity becomes 1.
    EXPECT_THAT(set.colours, near({0.5f, 0.78209f, -2.32095f, 1}));
    EXPECT_EQ(set.shBands, 0u);
    EXPECT_EQ(set.boundsMin, (Vec3{-2, -300, -70000}));
    // A scene without splats is valid.
    EXPECT_EQ(read(writePly({})).error, "");
}

TEST(Ply, RefusesBadHeaders) {
    const std::string good = writePly(seeded(2));
    const auto with = [&](const char* from, const std::string& to) {
        return replaced(good, from, to);
    };
    const std::string start = "ply\nformat binary_little_endian\n";
    // Header limits are tested on both sides: 9999 comment lines pass and 10000 don't, and a line
    // of 4097 characters passes where 4098 doesn't. The first count too large for 64 bits is a bad
    // line, while 2^32 is a good number but too many splats.
    const std::pair<std::string, std::string> cases[] = {
        {with("ply", "PLY"), "not a PLY file"},
        {with("binary_little_endian", "ascii"),
         "the headset reads binary little-endian PLY only, not ascii"},
        {with("format", "comment"), "the PLY header has no format line"},
        {with("vertex 2", "vertex two"), "bad PLY element line: element vertex two"},
        // A count is all the word, in decimal digits.
        {with("vertex 2", "vertex 2e0"), "bad PLY element line: element vertex 2e0"},
        {with("vertex 2", "vertex 2abc"), "bad PLY element line: element vertex 2abc"},
        {with("vertex 2", "vertex -1"), "bad PLY element line: element vertex -1"},
        {with("vertex 2", "vertex +2"), "bad PLY element line: element vertex +2"},
        {with("vertex 2", "vertex 0x2"), "bad PLY element line: element vertex 0x2"},
        {with("vertex 2", "vertex 18446744073709551616"),
         "bad PLY element line: element vertex 18446744073709551616"},
        {with("vertex 2", "vertex"), "bad PLY element line: element vertex"},
        {with("element", "comment"), "a PLY property before any element"},
        {with("float nx", "list uchar int i"), "PLY list properties aren't splat data"},
        {with("float nx", "half nx"), "unknown PLY property type half"},
        {with("vertex", "point"), "the PLY has no vertex element"},
        {with("rot_2", "spin"), "the PLY has no 'rot_2': it isn't a Gaussian splat scene"},
        {with("vertex 2", "vertex 4294967296"), "the PLY has too many splats"},
        {start + repeated("c\n", 9999) + "end_header\n", "the PLY has no vertex element"},
        {start + repeated("c\n", 10000) + "end_header\n", "the PLY header has no end_header"},
        {with("1.0\n", "\n" + std::string(4097, 'c') + "\n"), ""},
        {with("1.0\n", "\n" + std::string(4098, 'c') + "\n"), "the PLY header has no end_header"},
        // Counts that would take hundreds of gigabytes, or whose size in bytes wraps round to 0.
        {with("vertex 2", "vertex 4294967295"), "the PLY ends inside its splat rows"},
        {with("element", "element a 4611686018427387904\nproperty float a\nelement"),
         "the PLY ends before its splats"},
    };
    for (const auto& [file, error] : cases) {
        EXPECT_EQ(read(file).error, error);
    }
}

TEST(Ply, RefusesAFileCutAtAnyLength) {
    for (const auto write : {writePly, writeCompressedPly}) {
        // Two splats and one band keep the file short, since it is read once for each of its
        // lengths.
        const std::string file = write(seeded(2, 1));
        for (size_t length = 0; length < file.size(); ++length) {
            ASSERT_NE(read(file.substr(0, length)).error, "") << length;
        }
    }
}

TEST(Ply, RefusesAFileThatShrinksWhileItIsRead) {
    const std::string file = scenes::writeDotSplat(seeded(50000));
    // The source claims the full 1,600,000 bytes but holds half, so a check of the size at the
    // start passes and only the reading itself can notice the end.
    ByteSource source = ByteSource::fromMemory(asBytes(file).first(file.size() / 2));
    source.size = file.size();
    Result result;
    EXPECT_FALSE(readDotSplat(source, {}, result.set, nullptr, &result.error));
    EXPECT_EQ(result.error, "the PLY ends inside its splat rows");
}

TEST(Ply, DropsWholeBandsToMeetTheLimits) {
    for (const auto write : {writePly, writeCompressedPly}) {
        const std::string file = write(seeded(10, 4));
        const SplatSet whole = read(file, {.maxShBands = 4}).set;
        ASSERT_EQ(whole.shBands, 4u);
        // Two bands have 3 + 5 = 8 coefficients of three floats, 12 bytes each, so ten splats need
        // 960 bytes. One byte less leaves room for one band only, and without options the limit is
        // three bands.
        const std::pair<SplatReadOptions, uint32_t> cases[] = {
            {{}, 3}, {{.maxShBytes = 10 * 8 * 12}, 2}, {{.maxShBytes = 10 * 8 * 12 - 1}, 1}};
        for (const auto& [options, bands] : cases) {
            EXPECT_EQ(read(file, options).set.shPalette,
                      reduceShDegree(whole.shPalette, 10, 4, bands));
        }
        // The limit is applied to the five splats kept: for all ten in the file 480 bytes would
        // allow just one band.
        EXPECT_EQ(read(file, {.maxSplats = 5, .maxShBytes = 5 * 8 * 12}).set.shBands, 2u);
        EXPECT_EQ(read(file, {.maxShBytes = 0}).set.shBands, 0u);
        // With one coefficient missing, none of the bands are used.
        EXPECT_EQ(read(replaced(file, "f_rest_15\n", "other\n")).set.shBands, 0u);
    }
}

TEST(CompressedPly, UnpacksTheWords) {
    std::string file = writeCompressedPly(seeded(2, 1));
    // Without max_b the colour bounds are incomplete, so the 5s and 9s below are ignored and
    // colours run from 0 to 1.
    file = replaced(file.substr(0, file.find("end_header\n")), "max_b", "other") + "end_header\n";
    // The bounds of the only chunk: lowest and highest position, lowest and highest scale, then
    // colour.
    appendLittle(file, std::array<float, 18>{-1, -2, -3, 1, 2, 3, 0, 0, 0, 1, 1, 1, 5, 5, 5, 9, 9});
    // Position, rotation, scale and colour of the first splat. The position has its top 11 bits
    // set, so x is at its maximum and y and z at their minimum. In the scale only the middle 10
    // bits are set, which gives e^1 for y. The colour bytes are 255, 0, 51 and 128.
    appendLittle(file, std::array<uint32_t, 4>{0xFFE00000, 0, 0x001FF800, 0xFF003380});
    // The top two bits of a rotation say which component was left out as the largest; 3 means z
    // here. The other three take 10 bits each: 1023 stands for 0.70711 and 512 for just above 0.
    appendLittle(file, std::array<uint32_t, 4>{0x000007FF, 0xFFF80200, 0, 0});
    appendLittle(file, std::array<uint8_t, 18>{0, 1, 2, 255, 4, 5, 128});

    const auto [set, total, error] = read(file);
    EXPECT_THAT(set.positions, near({1, -2, -3, -1, -2, 3}));
    EXPECT_THAT(set.scales, near({1, 2.71828f, 1, 1, 1, 1}));
    EXPECT_THAT(set.colours, near({1, 0, 0.2f, 128 / 255.0f, 0, 0, 0, 0}));
    // The first rotation has three components of -0.70711, whose squares already add up to 1.5.
    // The one left out is then 0, not the root of a negative number, and the result is scaled to
    // length 1.
    EXPECT_THAT(set.rotations,
                near({-0.57735f, -0.57735f, -0.57735f, 0, 0.0007f, 0.0007f, 0.70711f, 0.70711f}));
    // The file holds all of red, then green, then blue, so the first coefficient comes from bytes
    // 0, 3 and 6: 0, 255 and 128. The end values map to exactly -4 and 4, the others to (byte +
    // 0.5) / 32 - 4.
    EXPECT_THAT(std::vector(&set.shPalette[0], &set.shPalette[3]), near({-4, 4, 0.015625f}));

    // Removes all sh rows, nine bytes for each of two splats. They are missed only if harmonics
    // are wanted.
    file.resize(file.size() - 18);
    EXPECT_EQ(read(file).error, "the PLY ends inside its sh rows");
    EXPECT_EQ(read(file, {.maxShBands = 0}).error, "");
}

TEST(CompressedPly, RefusesElementsThatDoNotFitTogether) {
    // One splat more than two chunks of 256 can hold, so the file needs three.
    const std::string good = writeCompressedPly(seeded(513, 1));
    const auto with = [&](const char* from, const std::string& to) {
        return replaced(good, from, to);
    };
    const size_t chunkAt = good.find("element chunk");
    const std::string chunk = good.substr(chunkAt, good.find("element vertex") - chunkAt);
    // Both counts are raised together, or the mismatch between them would be reported first.
    // 16777216 chunks of 256 are enough for that many splats, so only the missing data can stop
    // the reading.
    const std::string huge = replaced(with("sh 513", "sh 4294967295"), "x 513", "x 4294967295");
    // 2^61 chunks of 18 floats is a size in bytes that wraps round to 0 in 64 bits, so the product
    // can't simply be compared with the file's length.
    const std::pair<std::string, std::string> cases[] = {
        {with("chunk", "block"), "the compressed PLY lacks its chunk or vertex element"},
        {with("chunk 3", "chunk 2"), "the compressed PLY has too few chunks"},
        {with("chunk 3", "chunk 3.0"), "bad PLY element line: element chunk 3.0"},
        {with("sh 513", "sh 512"), "the compressed PLY's sh rows don't match its splats"},
        {with("max_scale_z", "z"), "the compressed PLY's chunks lack max_scale_z"},
        {with("uint packed_scale", "float packed_scale"), "the compressed PLY lacks packed_scale"},
        {replaced(with(chunk.c_str(), ""), "end_header", chunk + "end_header"),
         "the compressed PLY's chunks come after its splats"},
        {with("element sh", "element pad 99999\nproperty int a\nelement sh"),
         "the PLY ends inside its pad rows"},
        {with("element sh", "element sh 513\nproperty uchar a\nelement sh"),
         "the compressed PLY has more than one sh element"},
        {with("element chunk", "element chunk 1\nproperty uchar a\nelement chunk"),
         "the compressed PLY has more than one chunk element"},
        {with("uchar f_rest_8", "float f_rest_8"),
         "the compressed PLY's sh properties aren't bytes"},
        {with("chunk 3", "chunk 2305843009213693952"), "the PLY ends inside its chunk rows"},
        {replaced(huge, "chunk 3", "chunk 16777216"), "the PLY ends inside its chunk rows"},
    };
    for (const auto& [file, error] : cases) {
        EXPECT_EQ(read(file).error, error);
    }
}

TEST(DotSplat, ReadsWholeRecordsOnly) {
    std::string file;
    // Unlike in a PLY, scales are stored as they are and colours as bytes out of 255. The rotation
    // has w first, with 0 and 255 as -1 and 1, so these bytes are (1, -1, -1, -1) before scaling
    // to length 1.
    appendLittle(file, DotSplatRecord{{1, 2, 3}, {4, 5, 6}, {255, 0, 51, 128}, {255, 0, 0, 0}});
    const auto [set, total, error] = read(file, {}, readDotSplat);
    EXPECT_THAT(set.positions, near({1, 2, 3}));
    EXPECT_THAT(set.scales, near({4, 5, 6}));
    EXPECT_THAT(set.colours, near({1, 0, 0.2f, 128 / 255.0f}));
    EXPECT_THAT(set.rotations, near({-0.5f, -0.5f, -0.5f, 0.5f}));
    // An empty file is refused too, although 0 is a multiple of 32.
    for (const size_t size : {0, 31, 33}) {
        EXPECT_EQ(read(std::string(size, 0), {}, readDotSplat).error,
                  "a .splat file is a whole number of 32-byte splats");
    }
}

} // namespace
} // namespace mrd::test
