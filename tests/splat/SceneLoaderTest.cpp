/*
 * Runs the loader on real files in a temporary folder, and checks the scene it hands over, the
 * lines it logs and the WebP self-test that goes with a load. The loader works on its own thread,
 * so a test either polls take() for the scene, or abandons the loader and reads the log once the
 * thread has dropped its decoder. Other tests call the matrix reader and the self-test directly,
 * with tiny pictures and reference planes that match or don't. Files and log last for a whole
 * test, so later steps build on earlier ones.
 */
#include "splat/SceneLoader.h"

#include <future>
#include <thread>

#include "platform/Services.h"
#include "splat/Fixtures.h"
#include "splat/SelfTest.h"
#include "support/LogCapture.h"

namespace mrd::test {
namespace {

using testing::HasSubstr;

class SceneLoader : public testing::Test {
protected:
    // Destroys the loader at once, and waits for its thread to let go of the decoder: that breaks
    // the promise, which makes the future ready.
    void loadAndAbandon(const std::string& path, ImageDecoder decoder) {
        // A promise can't be copied, so the closure holds it by shared pointer and stays copyable;
        // the promise breaks when the last copy of the closure goes.
        auto held = std::make_shared<std::promise<void>>();
        // Taken before held is moved into the closure, which leaves it null.
        const std::future<void> released = held->get_future();
        // The loader is a temporary, destroyed at the end of this statement while its thread may
        // still be loading.
        quest::SceneLoader([held = std::move(held), decoder](auto&&... arguments) {
            return decoder(arguments...);
        }).start(path, folder_ / "model.txt", folder_ / "selftest");
        // wait() only returns, where get() would throw the broken promise's exception.
        released.wait();
    }

    // The textures argument is pasted into fixture.json as raw JSON, so a test can also pass
    // duplicate keys or a value of the wrong kind.
    void writeFixture(const std::string& name, const std::string& textures) const {
        const std::string fixture = "selftest/" + name;
        const std::string picture =
            scenes::writeWebp({2, 1, {'a', 'b', 'c', 0, 'e', 'f', 'g', 'h'}});
        folder_.write(fixture + "/scene.sog",
                      scenes::writeZip({{"t", picture}, {"junk", "RIFF0000WEBP"}}));
        // The lengths are explicit because a C string would end at the zero byte. Against the
        // picture's 8 bytes, "same" is equal, "other" differs in bytes 5 and 6, and "short" lacks
        // the last.
        folder_.write(fixture + "/same", std::string("abc\0efgh", 8));
        folder_.write(fixture + "/other", std::string("abc\0eFGh", 8));
        folder_.write(fixture + "/short", std::string("abc\0efg", 7));
        folder_.write(fixture + "/fixture.json", R"({"textures":)" + textures + "}");
    }

    const TempFolder folder_;
    const LogCapture log_;
    const ImageDecoder decoder_ = quest::makeDecoder(0, 0);
};

TEST_F(SceneLoader, DeliversTheSceneOnceInSpreadOrderWithItsMatrix) {
    SplatSet expected = seeded(5, 1);
    const std::string path = folder_.write("room #2.ply", scenes::writePly(expected));
    quest::SceneLoader loader(decoder_);
    // Commas, tabs, line ends, a plus sign and an exponent are all accepted. The numbers go column
    // by column, so the last four, 2 3 4 1, are the translation: (1, 0, 0) lands on (3, 3, 4).
    loader.start(path, folder_.write("model.txt", "1,0,0,0,0,1,0,0,0,0,1,0\n2\t+3 4e0 1\r\n\n"),
                 folder_ / "selftest");
    std::unique_ptr<quest::LocalScene> scene;
    while (!(scene = loader.take())) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(loader.take());
    expected.spreadOrder();
    EXPECT_EQ(scene->splats.positions, expected.positions);
    EXPECT_EQ(transformPoint(scene->model, {1, 0, 0}), (Vec3{3, 3, 4}));
    EXPECT_THAT(log_.text(), HasSubstr("Loaded " + path + ": 5 splats, SH bands 1, in "));
    // No selftest folder was written, so the load must not mention the self-test.
    EXPECT_THAT(log_.text(), testing::Not(HasSubstr("self-test")));
}

TEST_F(SceneLoader, OutlivesItsOwnerAndLogsEveryFailure) {
    const std::string path = folder_ / "a.sog";
    loadAndAbandon(path, decoder_);
    EXPECT_THAT(log_.text(), HasSubstr("No scene at " + path));
    loadAndAbandon(folder_.write("a.sog", "junk"), decoder_);
    EXPECT_THAT(log_.text(), HasSubstr("Loading " + path + " failed: ZIP: file too small"));

    ASSERT_TRUE(scenes::saveScene(seeded(5), path, scenes::SogVersion::V3, nullptr));
    // An exception on the loader's thread must end as a log line; one that escaped the thread
    // would terminate the process.
    loadAndAbandon(path, [](auto&&...) -> bool { throw std::bad_alloc(); });
    EXPECT_THAT(log_.text(), HasSubstr("Loading " + path + " failed: out of memory"));

    // With no textures to compare, the fixture passes. The sog-v2 folder is absent, and the report
    // leaves it out rather than failing.
    writeFixture("sog-v3", "{}");
    loadAndAbandon(path, decoder_);
    EXPECT_THAT(log_.text(), HasSubstr("WebP decoder self-test: PASS\nsog-v3: PASS\n"));
    EXPECT_THAT(log_.text(), HasSubstr("Loaded " + path));
}

TEST_F(SceneLoader, AMalformedMatrixGivesTheIdentity) {
    // The diagonal of 2 keeps a matrix that was wrongly accepted from equalling the identity.
    const std::string fifteen = "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 ";
    // These leave 15 numbers, make 17, or spoil the sixteenth: trailing text, a value that isn't
    // finite, or 1e50, which overflows a float.
    for (const char* end : {"", "1 1", "1 word", "1x", "1;", "nan", "inf", "1e50"}) {
        EXPECT_EQ(quest::loadModelMatrix(folder_.write("m", fifteen + end)), Mat4{}) << end;
    }
    EXPECT_THAT(log_.text(), HasSubstr("m: expected 16 numbers; using the identity model matrix"));
    EXPECT_EQ(quest::loadModelMatrix(folder_ / "n"), Mat4{});
    EXPECT_THAT(log_.text(), HasSubstr("n; the scene uses the identity model matrix"));
}

TEST_F(SceneLoader, TheSelfTestReportsEachTexture) {
    writeFixture("sog-v2", R"({"t":{"rgba":"same","width":2.5,"height":1}})");
    // The repeated key "t" is reported once for each entry. The width 4294967298 is 2^32 + 2: it
    // is reported as 0, where wrapping to 32 bits would give a matching 2. The path through ".."
    // names a plane that exists, yet counts as missing because it leaves the fixture's folder.
    writeFixture("sog-v3", R"({"t":{"rgba":"other","width":2,"height":1},)"
                           R"("t":{"rgba":"short","width":2,"height":1},)"
                           R"("t":{"rgba":"same","width":4294967298,"height":1},)"
                           R"("t":{"rgba":"../sog-v2/same","width":2,"height":1},)"
                           R"("junk":{"rgba":"same"},"gone":{}})");
    quest::runWebpSelfTest(decoder_, folder_ / "selftest");
    // Byte 5 is the first to differ: pixel 1, channel 1, since 5 = 1 * 4 + 1, with 'f' (102)
    // decoded and 'F' (70) in the plane.
    EXPECT_EQ(folder_.read("selftest/report.txt"),
              "sog-v2: PASS\n"
              "t: 2x1 identical\n"
              "sog-v3: FAIL\n"
              "t: 2 of 8 bytes differ, first at pixel 1 channel 1 (102, expected 70)\n"
              "t: size 2x1, expected 2x1\n"
              "t: size 2x1, expected 0x1\n"
              "t: reference plane missing\n"
              "junk: decode failed: damaged WebP picture\n"
              "gone: not in scene.sog \n");
    EXPECT_THAT(log_.text(), HasSubstr("WebP decoder self-test: FAIL\nsog-v2: PASS\n"));

    writeFixture("sog-v2", "[]");
    std::string report;
    EXPECT_FALSE(runSogFixtureCheck(decoder_, folder_ / "selftest/sog-v2", &report));
    EXPECT_EQ(report, "bad fixture.json: \n");
}

// A texture is decoded only as far as its plane can match it: with no more pixels than the plane
// holds, and holding at its peak no more than three times the plane, as the decoder says from the
// header, besides a codec's tables; one beyond either isn't decoded, and fails the fixture.
TEST_F(SceneLoader, TheSelfTestDecodesNoTextureBeyondItsPlane) {
    const auto square = [](uint32_t side) {
        return scenes::writeWebp({side, side, LargeArray<uint8_t>(size_t(side) * side * 4, 7)});
    };
    const std::string fixture = folder_ / "selftest/sog-v2";
    // The plane holds 4 pixels. "wide" has 4,096, but its 16,384 bytes stay under the peak, so the
    // pixel limit refuses it. "deep" fills 1,048,576 bytes with its pixels alone, and what
    // decoding needs besides takes it over the peak.
    folder_.write(
        "selftest/sog-v2/scene.sog",
        scenes::writeZip({{"small", square(2)}, {"wide", square(64)}, {"deep", square(512)}}));
    folder_.write("selftest/sog-v2/plane", std::string(2 * 2 * 4, 7));
    folder_.write("selftest/sog-v2/fixture.json",
                  R"({"textures":{"small":{"rgba":"plane","width":2,"height":2},)"
                  R"("wide":{"rgba":"plane","width":2,"height":2},)"
                  R"("deep":{"rgba":"plane","width":2,"height":2}}})");
    std::string report;
    EXPECT_FALSE(runSogFixtureCheck(decoder_, fixture, &report));
    EXPECT_THAT(report, testing::StartsWith("small: 2x2 identical\n"
                                            "wide: decode failed: the picture is too large "
                                            "(64 x 64)\n"
                                            "deep: decode failed: the picture would take "));
    // The limit is 3 * 16 + 2^20 = 1048624. The figure before it is the decoder's own estimate, so
    // it isn't matched.
    EXPECT_THAT(report, testing::EndsWith(" bytes to decode, more than it may (1048624)\n"));

    // At the edge of the peak, as a decoder tells it.
    const uint64_t edge = 2 * 2 * 4 * 3 + (1 << 20);
    for (const uint64_t peak : {edge, edge + 1}) {
        int decodes = 0;
        // The second function replaces the decoder's estimate of its peak. At the edge all three
        // pictures reach the decoder, which still refuses "wide" and "deep" for their pixels; one
        // byte more and none does.
        const ImageDecoder counting(
            [&](const uint8_t* bytes, size_t size, Image& out, std::string* error,
                uint64_t maxPixels) {
                ++decodes;
                return decoder_(bytes, size, out, error, maxPixels);
            },
            [&](const uint8_t*, size_t) -> std::optional<uint64_t> { return peak; });
        report.clear();
        runSogFixtureCheck(counting, fixture, &report);
        EXPECT_EQ(decodes, peak == edge ? 3 : 0) << report;
    }
}

} // namespace
} // namespace mrd::test
