/*
 * Checks that each splat format decodes to the right values, by two routes: sample files against
 * PLY files read by a small separate parser, and generated scenes against what was written. Both
 * end in one comparison that allows for the rounding of a format and for the two signs of a
 * quaternion. The rest covers thinning during a load, palette labels wider than 16 bits, and how a
 * path or URL selects the format.
 */
#include "splat/SplatFile.h"

#include <cmath>

#include "base/Files.h"
#include "base/Text.h"
#include "platform/Services.h"
#include "splat/Bytes.h"
#include "splat/Fixtures.h"
#include "support/Samples.h"
#include "support/TempFolder.h"

namespace mrd::test {
namespace {

using scenes::SogVersion;

// With maxSplats at 0 the whole file is loaded. A failure is recorded but doesn't stop the test,
// and the set is returned as the loader left it.
SplatSet load(const std::string& path, uint32_t maxSplats = 0, uint32_t* total = nullptr) {
    SplatSet set;
    std::string error;
    EXPECT_TRUE(loadSplatFile(path, SplatFormat::Auto, quest::makeDecoder(0, 0),
                              {.maxSplats = maxSplats, .maxShBands = kMaxShBands}, set, total,
                              &error))
        << error;
    return set;
}

// Relative to the larger of 1 and the expected value; infinite for a NaN or another length.
float deviation(std::span<const float> actual, std::span<const float> expected, float sign = 1) {
    // Checked first, since the loop indexes both spans by the length of one.
    if (actual.size() != expected.size()) return INFINITY;
    float worst = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Small values are compared absolutely and large ones relatively: 101 for 100 and 0.02 for
        // 0.01 both deviate by 0.01.
        const float error =
            std::abs(sign * actual[i] - expected[i]) / std::max(1.0f, std::abs(expected[i]));
        // std::max(worst, NaN) would return worst and hide the NaN. Once infinite, worst stays so.
        worst = std::isnan(error) ? INFINITY : std::max(worst, error);
    }
    return worst;
}

void expectSameSplats(const SplatSet& actual, const SplatSet& expected, float tolerance) {
    // The loops below index both sets by one count. ASSERT leaves only this function, so the
    // caller goes on.
    ASSERT_EQ(actual.count, expected.count);
    ASSERT_EQ(actual.shBands, expected.shBands);
    EXPECT_LE(deviation(actual.positions, expected.positions), tolerance);
    EXPECT_LE(deviation(actual.scales, expected.scales), tolerance);
    EXPECT_LE(deviation(actual.colours, expected.colours), tolerance);
    // Looks up a splat's coefficients through its label, so that two palettes in different orders
    // still compare equal. Without bands the label isn't read and the span is empty.
    const auto shOf = [](const SplatSet& set, size_t i) {
        const size_t floats = shEntryFloats(set.shBands);
        return std::span(set.shPalette).subspan(floats > 0 ? set.shLabels[i] * floats : 0, floats);
    };
    float rotation = 0, sh = 0;
    for (size_t i = 0; i < actual.count; ++i) {
        const std::span a(&actual.rotations[4 * i], 4), b(&expected.rotations[4 * i], 4);
        // A quaternion and its negative are the same rotation, so the nearer sign counts, chosen
        // for each splat.
        rotation = std::max(rotation, std::min(deviation(a, b), deviation(a, b, -1)));
        sh = std::max(sh, deviation(shOf(actual, i), shOf(expected, i)));
    }
    EXPECT_LE(rotation, tolerance);
    EXPECT_LE(sh, tolerance);
}

// A PLY of floats, read without any of the code under test.
SplatSet expectedValues(const std::string& path) {
    std::string file;
    EXPECT_TRUE(readFile(path, file));
    // The offset of the first byte of data, just past the header's last line.
    const size_t rowsAt = file.find("end_header\n") + std::strlen("end_header\n");
    std::map<std::string, size_t> columns;
    for (const std::string_view line : split(std::string_view(file).substr(0, rowsAt), '\n')) {
        // The third word of "property float x" is the name. Its number is the count of columns
        // before it, which is its place in a row.
        if (line.starts_with("property ")) columns.emplace(split(line, ' ')[2], columns.size());
    }
    // Only PLY files with 2 bands or none are understood here.
    const uint32_t bands = columns.contains("f_rest_0") ? 2 : 0;
    SplatSet set;
    // The count comes from the size of the data, at 4 bytes a value, and not from the header.
    set.reset(uint32_t((file.size() - rowsAt) / 4 / columns.size()), bands);
    for (size_t i = 0; i < set.count; ++i) {
        const auto at = [&](const std::string& name) {
            // With 17 columns, column 3 of splat 2 starts 4 * (2 * 17 + 3) = 148 bytes into the
            // data. A name that the file lacks makes at() throw.
            return loadLittle<float>(
                &asBytes(file)[rowsAt + 4 * (i * columns.size() + columns.at(name))]);
        };
        for (size_t k = 0; k < 3; ++k) {
            set.positions[3 * i + k] = at({"xyz"[k]});
            // The file holds the logarithm of each scale.
            set.scales[3 * i + k] = std::exp(at(format("scale_%zu", k)));
            set.colours[4 * i + k] = 0.5f + 0.2820948f * at(format("f_dc_%zu", k));
            for (size_t c = 0, n = shCoefficients(bands); c < n; ++c) {
                // The file lists all the red coefficients, then green, then blue, while the
                // palette keeps the three colours of a coefficient together. With 2 bands n is 8,
                // so blue (k = 2) of coefficient 1 moves from f_rest_17 to float 5 of the entry.
                set.shPalette[(i * n + c) * 3 + k] = at("f_rest_" + std::to_string(k * n + c));
            }
        }
        // "opacity" is stored before the sigmoid, so 0 means 0.5. A sigmoid can't exceed 1, so
        // larger opacities need the linear column, which is taken as it is.
        set.colours[4 * i + 3] =
            columns.contains("opacity") ? 1 / (1 + std::exp(-at("opacity"))) : at("opacity_linear");
        set.setRotation(i, at("rot_0"), at("rot_1"), at("rot_2"), at("rot_3"));
    }
    return set;
}

TEST(SplatFile, RealFilesDecodeToAnIndependentConvertersValues) {
    if (samplesAbsent()) GTEST_SKIP() << kNoSamples;
    const std::pair<const char*, const char*> cases[] = {
        {"formats/source.ply", "formats/source.ply"},
        {"formats/scene.compressed.ply", "formats/compressed.expected.ply"},
        {"formats/scene.splat", "formats/splat.expected.ply"},
        {"formats/v2.sog", "formats/v2.expected.ply"},
        {"formats/v2-loose/meta.json", "formats/v2.expected.ply"},
        {"formats/v3.sog", "formats/v3.expected.ply"},
        {"formats/v3-loose/meta.json", "formats/v3.expected.ply"},
        {"opacity-over-1/v3.sog", "opacity-over-1/v3.expected.ply"},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        const SplatSet set = load(samplePath(file));
        // Two empty sets would compare equal, so an empty result has to fail here.
        EXPECT_GE(set.count, 1000u);
        expectSameSplats(set, expectedValues(samplePath(expected)), 1e-5f);
    }
    // The trees have no expected values of their own.
    for (const char* tree : {"formats/lod-v2/", "formats/lod-v3/"}) {
        for (const std::string chunk : {"0_0", "0_1", "0_2", "1_0", "1_1"}) {
            EXPECT_GT(load(samplePath(tree + chunk + "/meta.json")).count, 0u);
        }
    }
}

// Large enough that several threads share the reading.
TEST(SplatFile, EveryFormatGivesBackWhatWasWrittenAndThinsAlike) {
    // The tolerance follows how coarsely a format stores its values: tightest for the plain PLY,
    // looser for those that quantise.
    const struct {
        const char* name;
        uint32_t splats, bands;
        float tolerance;
        SogVersion version = SogVersion::V3;
    } cases[] = {
        {"room #2.ply", 6001, 4, 1e-5f},
        {"a.compressed.ply", 17001, 4, 0.02f},
        {"a.splat", 40001, 0, 0.01f},
        {"v3.sog", 17001, 4, 0.015f},
        {"v2/meta.json", 1000, 3, 0.01f, SogVersion::V2},
    };
    const TempFolder folder;
    for (const auto& [name, splats, bands, tolerance, version] : cases) {
        SCOPED_TRACE(name);
        const SplatSet source = seeded(splats, bands);
        ASSERT_TRUE(scenes::saveScene(source, folder / name, version, nullptr));
        SplatSet set = load(folder / name);
        expectSameSplats(set, source, tolerance);
        EXPECT_LT(distance(set.boundsMin, source.boundsMin), tolerance);

        uint32_t total = 0;
        // Thinning the full set must pick the same splats, in the same order, as a load limited to
        // 777 does; the tolerance of 0 demands equal values. The total still gives the file's own
        // count.
        set.thinTo(777);
        expectSameSplats(load(folder / name, 777, &total), set, 0);
        EXPECT_EQ(total, splats);
    }
}

TEST(SplatFile, Version3LabelsReachBeyond65535) {
    SplatSet source = seeded(3, 1);
    source.shPaletteSize = 70000;
    // One band takes 9 floats an entry. The resize comes before back(), which is then the last
    // float of entry 69999.
    source.shPalette.resize(70000 * 9);
    source.shPalette.back() = 1;
    // Cut to 16 bits, 65536 would become 0 and 69999 would become 4463.
    source.shLabels = {0, 65536, 69999};
    const TempFolder folder;
    ASSERT_TRUE(scenes::saveScene(source, folder / "a.sog", SogVersion::V3, nullptr));
    const SplatSet set = load(folder / "a.sog");
    EXPECT_EQ(set.shLabels, source.shLabels);
    expectSameSplats(set, source, 0.015f);
}

TEST(SplatFile, TheEndOfAPathOrUrlGivesTheFormat) {
    const std::pair<const char*, SplatFormat> cases[] = {
        {"C:\\Scenes\\A.PLY", SplatFormat::Ply},
        {"C://room #2.ply", SplatFormat::Ply},
        {"what?.splat", SplatFormat::Splat},
        {"a.ply#b", SplatFormat::Auto},
        {"HTTPS://host/a.sog?x=b.ply#c", SplatFormat::Sog},
        {"https://host/a#.ply", SplatFormat::Auto},
        {"lod-meta.json", SplatFormat::Sog},
        {"a.splats", SplatFormat::Auto},
        {"ply", SplatFormat::Auto},
    };
    for (const auto& [path, format] : cases) {
        EXPECT_EQ(splatFormatFromPath(path), format) << path;
    }

    const TempFolder folder;
    const std::string path = folder.write("a.txt", scenes::writePly(seeded(1)));
    SplatSet set;
    std::string error;
    // A PLY needs no image decoder, and the total and the error may both be null.
    EXPECT_TRUE(loadSplatFile(path, SplatFormat::Ply, {}, {}, set, nullptr, nullptr));
    // Auto goes by the name alone: the content is a valid PLY, but ".txt" names no format.
    EXPECT_FALSE(loadSplatFile(path, SplatFormat::Auto, {}, {}, set, nullptr, &error));
    EXPECT_EQ(error, "the headset can't read " + path);
    EXPECT_FALSE(loadSplatFile(path + "x", SplatFormat::Ply, {}, {}, set, nullptr, &error));
    EXPECT_EQ(error, "can't open " + path + "x");
}

} // namespace
} // namespace mrd::test
