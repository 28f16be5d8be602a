#include "splat/Sog.h"

#include <atomic>
#include <chrono>
#include <map>
#include <tuple>

#include "base/Mutex.h"

#include "platform/Services.h"
#include "splat/Fixtures.h"
#include "support/TempFolder.h"

namespace mrd::test {
namespace {

using scenes::writeWebp;
using testing::ElementsAre;
using testing::IsNan;

// Two splats, with every byte chosen by hand.
class Sog : public testing::Test {
protected:
    Sog() {
        Image centroids{192, 1, LargeArray<uint8_t>(192 * 4)};
        centroids.pixels[4 * 4 + 2] = 1; // entry 1, coefficient 1, blue
        files_ = {{"low", writeWebp({2, 1, {255, 0, 255, 0, 0, 0, 0, 0}})},
                  {"high", writeWebp({1, 2, {255, 0, 255, 0, 0, 0, 0, 0}})},
                  {"q", writeWebp({2, 1, {128, 128, 128, 251, 255, 128, 128, 254}})},
                  {"codes", writeWebp({2, 1, {0, 1, 2, 255, 20, 0, 0, 102}})},
                  {"centroids", writeWebp(centroids)},
                  {"labels", writeWebp({2, 1, {1, 0, 0, 0, 1, 2, 3, 0}})},
                  {"tiny", writeWebp({1, 1, {0, 0, 0, 0}})},
                  // A header alone, of 8192 x 8192 pixels, which no texture may have.
                  {"huge", writeWebp({1, 1, {0, 0, 0, 0}}).substr(0, 21) + "\xFF\xDF\xFF\x17"},
                  {"junk", "RIFF0000WEBP"}};
    }

    // Returns the error.
    std::string load(const std::string& meta) {
        const auto readPicture = [&](const std::string& name, uint64_t maxBytes,
                                     std::vector<uint8_t>& bytes) {
            ++reads_;
            const auto file = files_.find(name);
            if (file == files_.end() || file->second.size() > maxBytes) return false;
            bytes.assign(file->second.begin(), file->second.end());
            return true;
        };
        std::string error;
        loadSogMeta(meta, readPicture, decoder_, set_, &error);
        return error;
    }

    std::string loadFile(const std::string& path) {
        std::string error;
        loadSog(path, decoder_, set_, &error);
        return error;
    }

    std::string with(const char* from, const std::string& to) const {
        return replaced(meta_, from, to);
    }

    const std::string meta_ =
        R"({"version":3,"count":2,)"
        R"("means":{"mins":[-1,-1,0],"maxs":[1,1,0],"files":["low","high"]},)"
        R"("scales":{"codebook":[0,1,-1],"files":["codes"]},"quats":{"files":["q"]},)"
        R"("sh0":{"codebook":[0,1,"x"],"files":["codes"]},)"
        R"("shN":{"bands":1,"count":100,"codebook":[0.25,0.5],"files":["centroids","labels"]}})";
    scenes::Files files_;
    ImageDecoder decoder_ = quest::makeDecoder(0, 0);
    SplatSet set_;
    std::atomic<int> reads_ = 0;
};

TEST_F(Sog, DequantisesVersion3) {
    ASSERT_EQ(load(meta_), "");
    EXPECT_EQ(reads_, 6);
    const float edge = 1.71828f;
    EXPECT_THAT(set_.positions, near({edge, -edge, edge, -edge, -edge, 0}));
    EXPECT_THAT(set_.rotations, near({0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_THAT(set_.scales, ElementsAre(1, testing::FloatEq(2.7182818f),
                                         testing::FloatEq(0.36787944f), IsNan(), 1, 1));
    EXPECT_THAT(set_.colours,
                ElementsAre(0.5f, 0.5f + kShC0, IsNan(), 1.5625f, IsNan(), 0.5f, 0.5f, 0.25f));
    EXPECT_THAT(set_.shLabels, ElementsAre(1, 0x030201));
    ASSERT_EQ(set_.shPalette.size(), 100 * 9u);
    EXPECT_EQ(set_.shPalette[9 + 5], 0.5f);
    EXPECT_EQ(set_.shPalette[64 * 9 - 1], 0.25f);
    EXPECT_EQ(set_.shPalette[64 * 9], 0);
}

TEST_F(Sog, DequantisesVersion2) {
    ASSERT_EQ(load(with(":3", ":2.9")), "");
    EXPECT_THAT(set_.rotations, near({0, 0, 0, 1, 0.00277f, 0.7071f, 0.00277f, 0.70711f}));
    EXPECT_EQ(set_.colours[7], 0.4f);
    EXPECT_THAT(set_.shLabels, ElementsAre(1, 0x0201));
}

TEST_F(Sog, AcceptsWhatIsOddButHarmless) {
    for (const char* bands : {"0", "5", "1e99"}) {
        EXPECT_EQ(load(with(R"("bands":1)", std::string(R"("bands":)") + bands)), "");
        EXPECT_FALSE(set_.hasSh());
    }
    EXPECT_EQ(load(with("[1,1,0]", "[1000,1,0]")), "");
    EXPECT_FLOAT_EQ(set_.boundsMax.x, -1.7182818f);
    EXPECT_EQ(load(with(":2", ":0")), "");
    EXPECT_EQ(set_.boundsMin, Vec3{});
}

TEST_F(Sog, NamesWhatIsWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"{", "meta.json: JSON: expected a key"},
        {with("version", "v"),
         "SOG v1 (meta.json without a version) is not supported; re-export as v2 or v3"},
        {with(":3", R"(:"3")"), "unsupported SOG version 0"},
        {with(":3", ":-4294967294.5"), "unsupported SOG version -4294967294"},
        {with(":2", ":-1"), "bad count"},
        {with(":2", ":1e10"), "bad count"},
        {with(":2", ":32000001"), "too many splats (32000001; at most 32000000)"},
        {with(":2", ":32000000"), "SOG means texture too small for count"},
        {with(R"("high")", "7"), "meta.json lacks means files"},
        {with("high", "gone"), "the picture gone can't be read"},
        {replaced(with("low", "junk"), "high", "gone"), "junk: damaged WebP picture"},
        // Refused before it is decoded, which would find that the picture ends too soon.
        {with("low", "huge"), "huge: the picture is too large (8192 x 8192)"},
        {with(R"("q")", R"("q","a","b","c")"), "meta.json lists too many files"},
        {with("[1,1,0]", "[1,1]"), "bad means mins/maxs"},
        {with("[0,1,-1]", "[]"), "bad scales codebook"},
        {with(R"([0,1,"x"])", "{}"), "bad sh0 codebook"},
        {with(R"("centroids")", "0"), "missing shN centroids"},
        {with(R"(,"labels")", ""), "missing shN labels"},
        {with("labels", "tiny"), "SOG shN labels texture too small for count"},
        {with(R"("bands":1)", R"("bands":2)"), "shN centroids width does not match its band count"},
        {with("[0.25,0.5]", "[]"), "bad shN codebook"},
        {with(":100", ":4e9"), "bad shN count"},
        {with(":100", ":-1"), "bad shN count"},
    };
    for (const auto& [meta, error] : cases) {
        EXPECT_EQ(load(meta), "SOG: " + error);
    }
    decoder_ = [](const uint8_t*, size_t, Image& out, std::string*, uint64_t) {
        out = {2, 1, {0, 0, 0, 0}};
        return true;
    };
    EXPECT_EQ(load(meta_), "SOG: texture low is truncated");
    // Whatever the decoder made of its limit.
    decoder_ = [](const uint8_t*, size_t, Image& out, std::string*, uint64_t) {
        out = {8192, 4097, {}};
        return true;
    };
    EXPECT_EQ(load(meta_), "SOG: low: the picture is too large (8192 x 4097)");
    decoder_ = {};
    EXPECT_EQ(load(meta_), "SOG: no image decoder on this platform");
}

TEST_F(Sog, ALooseSceneReadsOnlyFromItsFolder) {
    const TempFolder folder;
    for (const auto& [name, content] : files_) {
        folder.write("scene/" + name, content);
    }
    folder.write("scene/below/q", files_["q"]);
    folder.write("q", files_["q"]);
    const auto loadNaming = [&](const std::string& name) {
        return loadFile(folder.write("scene/META.JSON", with(R"("q")", '"' + name + '"')));
    };
    EXPECT_EQ(loadNaming("./below/q"), "");
    for (const char* name : {"../q", "below/../../q", R"(..\\q)", "/q", "C:q", R"(\\\\host\\q)"}) {
        EXPECT_THAT(loadNaming(name), testing::StartsWith("SOG: the picture ")) << name;
    }

    // On Linux these are files with a backslash in their names, and are found all the same.
    for (const auto& [name, content] : files_) {
        folder.write("scene\\" + name, content);
    }
    EXPECT_EQ(loadFile(folder.write("scene\\meta.json", meta_)), "");
}

TEST_F(Sog, ReadsABundleButNotOneThatInflatesOutOfProportion) {
    const TempFolder folder;
    const auto loadBundle = [&] {
        return loadFile(folder.write("a.sog", writeZip(files_, scenes::ZipMethod::Deflated)));
    };
    EXPECT_EQ(loadFile(folder / "a.sog"), "SOG: the file " + folder / "a.sog" + " can't be read");
    EXPECT_EQ(loadBundle(), "SOG: bundle has no meta.json");
    files_["in/meta.json"] = meta_;
    EXPECT_EQ(loadBundle(), "");
    files_["in/meta.json"].append(kMaxSogMetaBytes, ' ');
    EXPECT_EQ(loadBundle(), "ZIP: entry too large: in/meta.json");
}

// What "meta.json" says bounds every picture before it is read: a few splats need small pictures,
// in their files and decoded.
TEST_F(Sog, HoldsEachPictureToWhatItsCountNeeds) {
    for (const auto& [meta, error] : {
             std::pair(with(":3", ":4"), "unsupported SOG version 4"),
             std::pair(with(":2", ":-1"), "bad count"),
             std::pair(with(":2", ":32000001"), "too many splats (32000001; at most 32000000)"),
             // A palette larger than its splats need, than the labels reach, or than a small
             // scene may have.
             std::pair(with(":100", ":466034"),
                       "too many palette entries (466034; at most 466033)"),
             std::pair(replaced(with(":100", ":600001"), R"("count":2,)", R"("count":600000,)"),
                       "too many palette entries (600001; at most 600000)"),
             std::pair(
                 replaced(replaced(with(":100", ":65537"), R"("count":2,)", R"("count":600000,)"),
                          ":3", ":2"),
                 "too many palette entries (65537; at most 65536)"),
         }) {
        reads_ = 0;
        EXPECT_EQ(load(meta), std::string("SOG: ") + error);
        EXPECT_EQ(reads_, 0);
    }

    // Pictures of 300 x 300 pixels and of a megabyte are more than two splats take, but
    // not more than 400,000.
    files_["large"] = writeWebp({300, 300, LargeArray<uint8_t>(300 * 300 * 4)});
    files_["long"] = files_["low"] + std::string(1 << 20, 0);
    const std::string large = with(R"("q")", R"("large")");
    const std::string longFile = with(R"("q")", R"("long")");
    EXPECT_EQ(load(large), "SOG: large: the picture is too large (300 x 300)");
    EXPECT_EQ(load(longFile), "SOG: the picture long can't be read");
    EXPECT_EQ(load(replaced(large, ":2", ":400000")), "SOG: SOG means texture too small for count");
    EXPECT_EQ(load(replaced(longFile, ":2", ":400000")),
              "SOG: SOG means texture too small for count");

    // The centroids are held to their palette, which may need more pixels than the splats.
    Image centroids{192, 512, LargeArray<uint8_t>(192 * 512 * 4)};
    files_["centroids"] = writeWebp(centroids);
    EXPECT_EQ(load(with(":100", ":32768")), "");
    EXPECT_EQ(load(meta_), "SOG: centroids: the picture is too large (192 x 512)");
    EXPECT_EQ(load(with(":100", ":65536")), "");
    EXPECT_EQ(set_.shPaletteSize, 65536u);
}

// A picture has the rows that its width needs for its values, rounded up to a multiple of 4 as
// converters write them; one row more is refused, though the pixels that its values need and a
// small picture's more would hold it.
TEST_F(Sog, HoldsEachPictureToTheRowsThatItsWidthNeeds) {
    const std::string meta = replaced(meta_, R"("count":2,)", R"("count":1000,)");
    const auto picture = [](uint32_t width, uint32_t height) {
        return writeWebp({width, height, LargeArray<uint8_t>(size_t(4) * width * height)});
    };
    for (const char* name : {"low", "high", "codes", "labels"}) {
        files_[name] = picture(32, 32);
    }
    // 1,000 splats take 143 rows of 7, or 125 rows of 8; 100 entries of 3 coefficients 2 rows.
    for (const auto& [width, height, error] : {
             std::tuple(7u, 143u, ""),
             std::tuple(7u, 144u, ""),
             std::tuple(8u, 128u, ""),
             std::tuple(7u, 145u, "SOG: q: the picture is too large (7 x 145)"),
             std::tuple(8u, 129u, "SOG: q: the picture is too large (8 x 129)"),
             std::tuple(1000u, 5u, "SOG: q: the picture is too large (1000 x 5)"),
         }) {
        files_["q"] = picture(width, height);
        EXPECT_EQ(load(meta), error) << width << " x " << height;
    }
    files_["q"] = picture(8, 128);
    files_["centroids"] = picture(192, 4);
    EXPECT_EQ(load(meta), "");
    files_["centroids"] = picture(192, 5);
    EXPECT_EQ(load(meta), "SOG: centroids: the picture is too large (192 x 5)");
}

// The decoder refuses from its header a picture with more pixels than any width needs for its
// values, so that the largest that is decoded costs what a valid one of its count does.
TEST_F(Sog, TellsTheDecoderNoMoreThanTheValuesNeed) {
    constexpr uint64_t kCount = 400'000, kPalette = 65'536, kCoefficients = 3;
    constexpr uint64_t kWidestRows = 4 * 16'383; // 4 rows as wide as a WebP may be
    const ImageDecoder decoder = decoder_;
    Mutex mutex;
    std::map<std::string, uint64_t> limits;
    decoder_ = [&](const uint8_t* bytes, size_t size, Image& out, std::string* error,
                   uint64_t maxPixels) {
        const bool decoded = decoder(bytes, size, out, error, maxPixels);
        const std::lock_guard lock(mutex);
        limits[out.width == 192 ? "centroids" : "other"] = maxPixels;
        return decoded;
    };
    const std::string meta =
        replaced(with(":100", ":65536"), R"("count":2,)", R"("count":400000,)");
    EXPECT_EQ(load(meta), "SOG: SOG means texture too small for count");
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_GE(limits["other"], kCount + kWidestRows);
    EXPECT_LE(limits["other"], kCount + (1 << 16));
    EXPECT_GE(limits["centroids"], kPalette * kCoefficients + kWidestRows);
    EXPECT_LE(limits["centroids"], kPalette * kCoefficients + (1 << 16));
}

// Pictures whose decodes fit in memory together are decoded together, and those that don't, one
// after another; one that needs more than all of it still decodes, alone.
TEST_F(Sog, DecodesAtOnceThePicturesThatFitTogether) {
    constexpr size_t kPictures = 6; // those of meta_, each named once
    const ImageDecoder decoder = decoder_;
    const struct {
        uint64_t peakBytes;
        size_t together;
    } cases[] = {{16 << 20, kPictures}, {200 << 20, 1}, {uint64_t(1) << 30, 1}};
    for (const auto& [peakBytes, together] : cases) {
        Mutex mutex;
        ConditionVariable started;
        size_t running = 0, begun = 0, most = 0;
        const auto decode = [&](const uint8_t* bytes, size_t size, Image& out, std::string* error,
                                uint64_t maxPixels) {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            ++begun;
            started.notify_all();
            // Those that may run beside it have all begun long before this, on any machine.
            started.wait_for(lock, std::chrono::seconds(10), [&] { return begun >= together; });
            lock.unlock();
            const bool decoded = decoder(bytes, size, out, error, maxPixels);
            lock.lock();
            --running;
            return decoded;
        };
        decoder_ = ImageDecoder(
            decode, [&](const uint8_t*, size_t) { return std::optional<uint64_t>(peakBytes); });
        EXPECT_EQ(load(meta_), "");
        EXPECT_EQ(most, together) << peakBytes;
    }
}

TEST_F(Sog, ABundleInflatesNoPictureBeyondWhatItsCountNeeds) {
    const TempFolder folder;
    files_["meta.json"] = with(R"("q")", R"("long")");
    files_["long"] = files_["q"] + std::string(1 << 20, 0); // zeros, which deflate to little
    EXPECT_EQ(loadFile(folder.write("a.sog", writeZip(files_, scenes::ZipMethod::Deflated))),
              "SOG: the picture long can't be read");
}

} // namespace
} // namespace mrd::test
