#include <gmock/gmock.h>

#include "FakeHttp.h"
#include "base/Files.h"
#include "gallery/SceneDownload.h"
#include "platform/Services.h"
#include "support/TempFolder.h"

namespace mrd {
namespace {

using Answer = test::FakeHttp::Answer;
using testing::ElementsAre;
using testing::FloatEq;
using testing::IsEmpty;
using testing::Pair;
using testing::StartsWith;

const Answer kExpired{"", 401, "expired"};

class Download : public testing::Test {
protected:
    /// The error; empty on success.
    std::string run(SceneKind kind, const std::string& url) {
        const auto progress = [this](const std::string& stage, float fraction) {
            // A slow machine adds polls, which repeat the last fraction.
            if (fraction > (steps.empty() ? 0 : steps.back().second))
                steps.emplace_back(stage, fraction);
            return !cancelled();
        };
        std::string error;
        const bool done = downloadScene(
            http, {.kind = kind, .url = url, .reason = "spz"},
            {.folder = folder / "scene", .removeTree = quest::removeTree, .renewUrl = "renew"},
            progress, &error);
        EXPECT_EQ(done, error.empty());
        if (kind != SceneKind::None) {
            EXPECT_EQ(quest::pathExists(folder / "scene/scene.txt"), done);
        }
        return error;
    }

    std::string runChunk(const std::string& meta) {
        http.set("https://h/lod?t", {R"({"filenames":[0,"c/meta.json"],
                                         "tree":{"lods":{"0":{"file":1,"count":3}}}})"});
        http.set("https://h/c%2Fmeta.json?t", {meta});
        return run(SceneKind::Lod, "https://h/lod?t");
    }

    test::FakeHttp http;
    const test::TempFolder folder;
    std::vector<std::pair<std::string, float>> steps;
    std::function<bool()> cancelled = [] { return false; };
};

TEST_F(Download, EmptiesTheFolderOnlyForASceneThatItCanRead) {
    folder.write("scene/chunks/0/old", "old");
    EXPECT_EQ(run(SceneKind::None, ""), "the headset can't read this scene's splats yet (spz)");
    EXPECT_EQ(folder.read("scene/chunks/0/old"), "old");

    http.set("a", {"bytes"});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "");
    EXPECT_EQ(folder.read("scene/scene.ply"), "bytes");
    EXPECT_FALSE(quest::pathExists(folder / "scene/chunks"));

    std::string error;
    EXPECT_FALSE(downloadScene(
        http, {.kind = SceneKind::Ply},
        {.folder = folder / "scene/scene.ply/below", .removeTree = quest::removeTree}, {}, &error));
    EXPECT_THAT(error, StartsWith("can't make " + folder / "scene/scene.ply/below: "));
}

TEST_F(Download, RenewsAnExpiredLeaseOnce) {
    const std::string url = "a?md_access=x%2B%22%5C%0Ay&v=2";
    const std::string renewal = R"(renew {"mdAccess":"x+\"\\y"})";
    http.set(url, kExpired);
    http.set("renew", {R"({"url":"b?md_access=z"})"});
    http.set("b?md_access=z", {"bytes"});
    EXPECT_EQ(run(SceneKind::Sog, url), "");
    EXPECT_EQ(folder.read("scene/scene.sog"), "bytes");
    EXPECT_THAT(http.requests(), ElementsAre(url, renewal, "b?md_access=z"));

    http.set("b?md_access=z", kExpired);
    EXPECT_EQ(run(SceneKind::Sog, url), "Meridel didn't allow the download (HTTP 401)");
    EXPECT_EQ(http.requests().size(), 6u);

    for (const Answer& reply : {Answer{"{}"}, Answer{R"({"url":"b"})", 403}}) {
        http.set("renew", reply);
        EXPECT_EQ(run(SceneKind::Sog, url), "the download expired and couldn't be renewed");
    }

    http.hold("renew");
    cancelled = [] { return true; };
    EXPECT_EQ(run(SceneKind::Sog, url), "cancelled");
}

TEST_F(Download, NamesWhatTheServerSaid) {
    const std::pair<Answer, std::string> cases[] = {
        {kExpired, "the download expired"},
        {{"", 401, "revoked"}, "Meridel didn't allow the download (HTTP 401)"},
        {{"", 403, "expired"}, "Meridel didn't allow the download (HTTP 403)"},
        {{"", 404}, "a file of this scene is missing (HTTP 404)"},
        {{"", 503}, "HTTP 503"},
        {{"", 0}, "no connection"},
    };
    for (const auto& [answer, error] : cases) {
        http.set("a", answer);
        EXPECT_EQ(run(SceneKind::Splat, "a"), error);
    }
    EXPECT_EQ(http.requests().size(), std::size(cases));
}

TEST_F(Download, FetchesEachTextureOfAChunkOnce) {
    http.set("https://h/c%2Fa b.webp?t", {"first"});
    http.set("https://other/../z.webp", {"second"});
    ASSERT_EQ(runChunk(R"({"shN":{"files":["https://other/../z.webp"]},
                           "means":{"files":["a b.webp",7,"a b.webp"]}})"),
              "");
    EXPECT_EQ(http.requests().size(), 4u);
    EXPECT_EQ(folder.read("scene/chunks/1/ab.webp"), "first");
    EXPECT_EQ(folder.read("scene/chunks/1/z.webp"), "second");
    EXPECT_THAT(folder.read("scene/scene.txt"),
                testing::EndsWith("detail=whole level 0 of 1\nfile=chunks/1/meta.json 0:3\n"));
    EXPECT_THAT(steps,
                testing::IsSupersetOf({
                    Pair(std::string("Reading the scene's levels of detail"), FloatEq(0.02f)),
                    Pair(std::string("Downloading the scene"), FloatEq(0.1f)),
                    Pair(std::string("Downloading the scene"), FloatEq(0.4f)),
                    Pair(std::string("Downloading the scene"), FloatEq(1)),
                }));
}

TEST_F(Download, RefusesTexturesThatWouldOverwriteAnotherFile) {
    for (const std::string names :
         {R"("Meta.JSON")", R"("NUL.webp")", R"("x/a.webp","y/a.webp")", R"("a.webp","A.webp")"}) {
        EXPECT_EQ(runChunk(R"({"quats":{"files":[)" + names + "]}}"),
                  "chunk meta.json names an unusable file")
            << names;
    }
    EXPECT_THAT(runChunk("{"), StartsWith("chunk meta.json: JSON: "));
}

TEST_F(Download, BoundsTheAddressesThatChunksMakeItKeep) {
    EXPECT_EQ(runChunk(R"({"quats":{"files":["a.webp?)" + std::string(64 << 20, 'x') + R"("]}})"),
              "chunk meta.json names an unusable file");
}

TEST_F(Download, BoundsEachFileAndLeavesRoomOnTheDrive) {
    constexpr uint64_t kGib = uint64_t{1} << 30;
    const std::string tooLarge = "A file of this scene is larger than 8 GiB, which no scene needs.";
    const std::string noRoom =
        "There is no room for this scene: it would leave less than 2 GiB "
        "free on the drive of the data folder.";
    std::vector<std::string> asked;
    std::function<uint64_t()> free;
    http.freeSpace = [&](const std::string& folder) {
        asked.push_back(folder);
        return free();
    };
    const struct {
        uint64_t announced, free;
        std::string error;
    } refusals[] = {
        {kMaxFileBytes + 1, UINT64_MAX, tooLarge},
        {kGib, kMinFreeDriveBytes + kGib - 1, noRoom},
        {kGib, kMinFreeDriveBytes + kGib, "the answer was cut short"}, // which it was let begin
    };
    for (const auto& [announced, room, error] : refusals) {
        SCOPED_TRACE(announced);
        http.set("a", {.body = "bytes", .length = announced});
        free = [room] { return room; };
        EXPECT_EQ(run(SceneKind::Ply, "a"), error);
        EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
    }

    // Others may fill the drive meanwhile.
    http.set("a", {std::string(4 * HttpTransfer::kSpaceCheckBytes, 'x')});
    asked.clear();
    free = [&] { return asked.size() == 1 ? 100 * kGib : kMinFreeDriveBytes; };
    EXPECT_EQ(run(SceneKind::Ply, "a"), noRoom);
    EXPECT_THAT(asked, ElementsAre(folder / "scene/", folder / "scene/"));
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
}

TEST(HttpTransfer, BoundsABodyOfUnannouncedLength) {
    const std::string inMemory;
    const HttpProgress progress;
    HttpResponse response;
    HttpTransfer transfer(inMemory, response, progress, quest::freeSpace);
    ASSERT_TRUE(transfer.begin({.status = kHttpOk}));
    const std::vector<uint8_t> half(128 << 20);
    EXPECT_TRUE(transfer.write(half) && transfer.write(half));
    EXPECT_FALSE(transfer.write({half.data(), 1}) || transfer.finish());
    EXPECT_EQ(response.error, "the answer is too large");
}

} // namespace
} // namespace mrd
