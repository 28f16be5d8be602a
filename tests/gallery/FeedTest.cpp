/*
 * Runs LookfarFeed against answers from a table and checks what a frame loop would see of it:
 * states, errors, scenes handed over once, thumbnails, log lines and the files left on the drive.
 * The tests ask for something on their own thread, then poll the feed until its state changes,
 * while FakeHttp records the requests and can hold one of them. A held request pins down what the
 * feed is busy with, so cancelling and ordering can be checked without guessing at delays. The
 * last two tests pass thumbnails on to ThumbnailAtlas and call makeSquareThumbnail directly.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "FakeHttp.h"
#include "base/BuildInfo.h"
#include "base/Text.h"
#include "gallery/LookfarFeed.h"
#include "gallery/SquareThumbnail.h"
#include "gallery/ThumbnailAtlas.h"
#include "platform/Services.h"
#include "scenes/SeededScene.h"
#include "scenes/Writers.h"
#include "support/LogCapture.h"

namespace quest {
namespace {

using CatalogState = LookfarFeed::CatalogState;
using SceneState = LookfarFeed::SceneState;
using mrd::test::FakeHttp;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Lower than the 80 splats of the largest scene below, so that one has to be cut down, and higher
// than the others, which must arrive whole.
constexpr uint32_t kBudget = 50;

const std::string kApi = std::string(mrd::kGalleryOrigin) + "/api/";
const std::string kCatalog = kApi + "lookfar-catalog";
const std::string kScene = kApi + "scene/";
const std::string kThumbnail = kApi + "scene-thumbnail/";

// A picture here is the four bytes of its one pixel.
bool decodePixel(const uint8_t* bytes, size_t size, mrd::Image& out, std::string* error, uint64_t) {
    // Stands for a picture too large for memory: the nine bytes of "too large" end here, and the
    // feed's worker has to survive the exception.
    if (size > 4) throw std::bad_alloc();
    out = {1, 1, {bytes, bytes + size}};
    return size == 4 || mrd::fail(error, "no picture");
}

// The members' order matters: the feed is declared last and so destroyed first, while the decoder,
// folder and log that its work may still use exist.
class Feed : public testing::Test {
protected:
    // The feed has nothing to wait on, since the frame polls it.
    static void await(const std::function<bool()>& condition) {
        // There is no time limit, so a condition that never comes true hangs the test instead of
        // failing it.
        while (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Sets both answers that opening a scene takes: the document, and the splat file that it
    // names. The document's name is the id, which lets a test tell it from the title given with
    // the request.
    void addScene(const std::string& id, uint32_t splats) {
        http->set(kScene + id, {R"({"name":")" + id + R"(","splatUrl":")" + id +
                                R"(.splat","hotspots":[{"position":[0,1,2],"title":"Well"}]})"});
        http->set(id + ".splat",
                  {mrd::scenes::writeDotSplat(mrd::scenes::makeSeededScene({.splats = splats}))});
    }

    // Returns on Ready, Failed or Cancelled alike, so the caller has to check which it was.
    LookfarFeed::SceneStatus awaitScene() {
        await([&] { return feed->sceneStatus().state != SceneState::Loading; });
        return feed->sceneStatus();
    }

    /// The error; empty on success.
    std::string fetchCatalog(const FakeHttp::Answer& answer) {
        // The answer has to be in the table before the request, since the worker may ask for it at
        // once.
        http->set(kCatalog, answer);
        feed->requestCatalog();
        std::string error;
        // The poll that ends the wait also fills in the error, so the two belong to the same
        // state.
        await([&] { return feed->catalogStatus(&error) != CatalogState::Loading; });
        EXPECT_EQ(feed->catalogStatus(),
                  error.empty() ? CatalogState::Ready : CatalogState::Failed);
        return error;
    }

    const mrd::test::LogCapture log;
    const mrd::test::TempFolder folder;
    // The feed owns this through the unique_ptr below; the pointer is valid only until the feed is
    // reset or destroyed.
    FakeHttp* const http = new FakeHttp;
    mrd::ImageDecoder decoder = decodePixel; // may be replaced before a scene is requested
    // The decoder is wrapped in a lambda that looks up the member at each call, so a test can
    // replace it after the feed was built.
    std::unique_ptr<LookfarFeed> feed = std::make_unique<LookfarFeed>(
        std::unique_ptr<mrd::Http>(http),
        [this](const uint8_t* bytes, size_t size, mrd::Image& out, std::string* error,
               uint64_t maxPixels) { return decoder(bytes, size, out, error, maxPixels); },
        removeTree, freeSpace, folder / "scene", kBudget);
};

TEST_F(Feed, FetchesTheCatalogAgainAfterAFailure) {
    EXPECT_EQ(fetchCatalog({"", 503}), "Lookfar answered 503");
    EXPECT_EQ(fetchCatalog({R"({"splats":[{"id":"a"}]})"}), "");
    EXPECT_EQ(fetchCatalog({"{}"}), "Lookfar's list didn't read: the catalog has no scenes");

    std::vector<CatalogEntry> catalog;
    // The failure that came last doesn't discard the list read before it: that one is still there
    // to take, once. The second take returns false and leaves the vector as it was.
    EXPECT_TRUE(feed->takeCatalog(catalog));
    EXPECT_FALSE(feed->takeCatalog(catalog));
    EXPECT_EQ(catalog.size(), 1u);
}

TEST_F(Feed, HandsASceneOverOnceWithinTheBudget) {
    addScene("a", 80);
    feed->requestScene("a", "Card");
    const LookfarFeed::SceneStatus status = awaitScene();
    EXPECT_EQ(status.state, SceneState::Ready);
    // While loading and when ready, the status shows the title that the request brought; the scene
    // itself carries the name from its document.
    EXPECT_EQ(status.title, "Card");
    EXPECT_EQ(status.progress, 1);
    const auto scene = feed->takeScene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->title, "a");
    // The document is read on the feed's worker, not where the frames are made.
    EXPECT_EQ(scene->descriptionError, "");
    ASSERT_EQ(scene->description.hotspots.size(), 1u);
    EXPECT_EQ(scene->description.hotspots[0].title, "Well");
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: scene a ready, 50 of 80 splats\n"));
    EXPECT_FALSE(feed->takeScene());

    feed->requestScene("a", "");
    awaitScene();
    // Cancelling a scene that is already Ready leaves the state alone but drops the scene, so
    // there is nothing left to take.
    feed->cancelScene();
    EXPECT_EQ(feed->sceneStatus().state, SceneState::Ready);
    EXPECT_FALSE(feed->takeScene());
}

TEST_F(Feed, SaysWhyASceneDidNotOpen) {
    http->set("lod", {R"({"filenames":["https://h/m"],"tree":{"lods":{"0":{"file":0}}}})"});
    mrd::scenes::Files sog = mrd::scenes::writeSog(mrd::scenes::makeSeededScene({.splats = 4}),
                                                   mrd::scenes::SogVersion::V2);
    std::string& meta = sog["meta.json"];
    const std::string secretName = "https://h/a.webp?md_access=secret";
    // 12 is the length of "means_l.webp". One picture thus gets a full address with a query, which
    // must not turn up in the log or in an error.
    meta.replace(meta.find("means_l.webp"), 12, secretName);
    http->set("https://h/m", {meta});
    for (const auto& [name, bytes] : sog) {
        // Four bytes are enough for a download to succeed but make no picture, so the failure
        // comes only when the scene is opened.
        http->set("https://h/" + name, {"four"});
    }
    http->set(secretName, {"x"});

    // In the fourth case JSON turns \n into a line break, which the message must show as a blank:
    // "sp z". The fifth has a dot with no extension after it. The last passes the download and
    // fails in reading the first chunk.
    const std::pair<FakeHttp::Answer, std::string> cases[] = {
        {{"", 403}, "This scene isn't public any more."},
        {{"", 500}, "Lookfar answered 500"},
        {{"7"}, "scene JSON is not an object"},
        {{R"({"splatUrl":"a.sp\nz"})"}, "This scene is sp z, which the headset can't open yet."},
        {{R"({"splatUrl":"a."})"}, "This scene has no splats the headset can open."},
        {{R"({"lodMetaUrl":"lod"})"}, "chunks/0/meta.json: SOG: "},
    };
    for (const auto& [document, error] : cases) {
        http->set(kScene + "a", document);
        feed->requestScene("a", "");
        EXPECT_EQ(awaitScene().state, SceneState::Failed);
        EXPECT_THAT(feed->sceneStatus().error, StartsWith(error));
        EXPECT_FALSE(feed->takeScene());
    }
    // The last downloaded whole, and what it left would take the drive until the next download.
    EXPECT_TRUE(pathExists(folder / "scene"));
    // The folder itself stays and only its contents go.
    EXPECT_THAT(mrd::listFolder(folder / "scene"), testing::IsEmpty());
    // The address is logged up to its query, which shows that the line was written and the rest
    // left out.
    EXPECT_THAT(log.text(), HasSubstr("https://h/a.webp"));
    EXPECT_THAT(log.text() + feed->sceneStatus().error, Not(HasSubstr("secret")));
}

TEST_F(Feed, SendsNothingForWhatIsNoId) {
    const std::vector<std::string> ids = {"", ".", "..", "../x", "a?b", std::string(251, 'a')};
    // The same ids go in as thumbnails and then as scenes, since both end up in a URL; "../x" or
    // "a?b" would change which address is asked.
    feed->setWantedThumbnails(ids);
    for (const std::string& id : ids) {
        feed->requestScene(id, "");
        EXPECT_EQ(awaitScene().error, "That isn't a Lookfar scene id.");
    }
    fetchCatalog({});
    // The catalog's request is the only one on record, so none of the ids reached the network.
    EXPECT_THAT(http->requests(), ElementsAre(kCatalog));
}

TEST_F(Feed, OnlyTheNewestRequestCounts) {
    addScene("old", 10);
    addScene("new", 20);
    // This hold is never lifted for the old scene: its request can end only because the transfer's
    // poll reports the cancelling, which the new request has to cause.
    http->hold("old.splat");
    feed->requestScene("old", "");
    http->awaitRequest("old.splat");
    feed->requestScene("new", "");
    EXPECT_EQ(awaitScene().state, SceneState::Ready);
    // 20 splats can only be the new scene, since the old one has 10.
    EXPECT_EQ(feed->takeScene()->splats.count, 20u);
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: scene didn't open: Cancelled"));

    addScene("third", 30);
    http->hold("third.splat");
    feed->requestScene("third", "");
    // Waits for the download to be under way, so that the cancelling hits a running job and not
    // one still queued.
    await([&] { return feed->sceneStatus().message == "Downloading the scene"; });
    feed->cancelScene();
    // Lets the request go on if it hasn't noticed the cancelling yet. Whichever comes first, the
    // state must stay Cancelled.
    http->hold("");
    fetchCatalog({}); // runs after the scene's job has ended
    EXPECT_EQ(feed->sceneStatus().state, SceneState::Cancelled);
    EXPECT_FALSE(feed->takeScene());
}

// A scene is opened from the drive after its download, which takes seconds for a large one; one
// that isn't taken must not keep the drive full of its files.
TEST_F(Feed, AScenesFilesGoWhenItIsNotTaken) {
    // The pictures in a SOG are real ones, which decodePixel can't read, so this test needs the
    // platform's decoder.
    const mrd::ImageDecoder platformDecoder = makeDecoder(0, 0);
    // Set on the feed's worker and read by the test's thread, hence atomic.
    std::atomic<bool> opening = false;
    decoder = [&](const uint8_t* bytes, size_t size, mrd::Image& out, std::string* error,
                  uint64_t maxPixels) {
        opening = true;
        // Blocks the worker in the middle of opening until the test cancels, which is what moves
        // the state away from Loading. Without it, the scene could be ready before cancelScene()
        // is called.
        await([&] { return feed->sceneStatus().state != SceneState::Loading; });
        return platformDecoder(bytes, size, out, error, maxPixels);
    };
    http->set(kScene + "a", {R"({"sogUrl":"a.sog"})"});
    http->set("a.sog",
              {mrd::scenes::writeZip(mrd::scenes::writeSog(
                  mrd::scenes::makeSeededScene({.splats = 40}), mrd::scenes::SogVersion::V2))});

    feed->requestScene("a", "");
    await([&] { return opening.load(); });
    EXPECT_EQ(feed->sceneStatus().message, "Opening the splats");
    // The bundle and the description of the download are both on the drive while the scene is
    // being opened.
    EXPECT_THAT(mrd::listFolder(folder / "scene"),
                testing::UnorderedElementsAre("scene.sog", "scene.txt"));
    feed->cancelScene();
    fetchCatalog({}); // runs after the scene's job has ended
    EXPECT_EQ(feed->sceneStatus().state, SceneState::Cancelled);
    EXPECT_THAT(mrd::listFolder(folder / "scene"), testing::IsEmpty());
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: scene didn't open: Cancelled"));
    // Has to be checked before the second round, which does log that the scene is ready.
    EXPECT_THAT(log.text(), Not(HasSubstr("ready")));

    // Ready, but dropped before it was taken.
    decoder = platformDecoder;
    feed->requestScene("a", "");
    EXPECT_EQ(awaitScene().state, SceneState::Ready);
    // A scene that is ready keeps its files until it is taken or dropped.
    EXPECT_THAT(mrd::listFolder(folder / "scene"), testing::SizeIs(2));
    feed->cancelScene();
    // The catalog's job comes after the clean-up, so once it has ended the folder can be looked
    // at.
    fetchCatalog({});
    EXPECT_FALSE(feed->takeScene());
    EXPECT_THAT(mrd::listFolder(folder / "scene"), testing::IsEmpty());
}

TEST_F(Feed, ServesTheMostUrgentFirstAndStopsInMidRequest) {
    // Keeps the worker busy with "a" while everything else queues up, so the order that follows is
    // decided by urgency and not by who came first.
    http->hold(kThumbnail + "a");
    feed->setWantedThumbnails({"a", "dropped"});
    http->awaitRequest(kThumbnail + "a");
    // Replaces the whole list: "dropped" is no longer wanted and must never be asked for.
    feed->setWantedThumbnails({"a", "b", "never"});
    feed->requestCatalog();
    // A second request while the first is waiting adds nothing, as the single catalog entry below
    // shows. A waiting scene, likewise, gives way to the newer one.
    feed->requestCatalog();
    feed->requestScene("replaced", "");
    feed->requestScene("s", "");
    // Naming another URL releases "a" and stops the worker again at "b", with "never" still
    // waiting.
    http->hold(kThumbnail + "b");
    http->awaitRequest(kThumbnail + "b");
    // The scene goes before the catalog, and both before the remaining thumbnails.
    EXPECT_THAT(http->requests(),
                ElementsAre(kThumbnail + "a", kScene + "s", kCatalog, kThumbnail + "b"));
    // Destroying the feed has to end the held request by cancelling it, not wait for an answer. It
    // also destroys the FakeHttp, so the requests were read before this.
    feed.reset();
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: no thumbnail for b (0 cancelled)"));
    EXPECT_THAT(log.text(), Not(HasSubstr("never")));
}

TEST_F(Feed, OutlivesThumbnailsThatFailAndDoesNotRetryThem) {
    http->set(kThumbnail + "broken", {"x"});
    http->set(kThumbnail + "huge", {"too large"});
    // Four bytes over 32 MiB. The first four would make a good pixel, so only a limit on the
    // answer's size can refuse it.
    http->set(kThumbnail + "padded", {"rgb\xFF" + std::string(32 << 20, 'x')});
    http->set(kThumbnail + "good", {"rgb\xFF"});
    for (int round = 0; round < 2; ++round) {
        feed->setWantedThumbnails({"absent", "broken", "huge", "padded", "good"});
        std::vector<LookfarFeed::Thumbnail> taken;
        // "good" is last in the list, so by the time it arrives the four failures before it have
        // been dealt with.
        await([&] { return !(taken = feed->takeThumbnails()).empty(); });
        EXPECT_EQ(taken[0].id, "good");
        EXPECT_EQ(taken[0].pixels.size(), mrd::kHomeTileBytes);
        // Makes the feed fetch this one again in the second round. The failed ones stay
        // remembered.
        feed->forgetThumbnail("good");
    }
    // Five requests in the first round and one, for "good", in the second.
    EXPECT_EQ(http->requests().size(), 6u);
    EXPECT_THAT(log.text(), HasSubstr("no thumbnail for padded (0 the answer is too large)"));
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: no thumbnail for absent (404 )"));
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: thumbnail for broken didn't decode: no picture"));
}

// A thumbnail is bounded by what it is shown as: its pixels by what a tile can show, and its
// decode by what a tile is worth, as the decoder counts it before decoding.
TEST_F(Feed, DecodesAThumbnailOnlyWithinWhatATileIsWorth) {
    // These are declared before the feed below, whose decoder refers to them, so they outlive its
    // worker.
    uint64_t askedPixels = 0;
    int decodes = 0;
    const auto decode = [&](const uint8_t* bytes, size_t size, mrd::Image& out, std::string* error,
                            uint64_t maxPixels) {
        askedPixels = maxPixels;
        ++decodes;
        return decodePixel(bytes, size, out, error, maxPixels);
    };
    // The first byte tells the MiB that its decode would take.
    const auto peak = [](const uint8_t* bytes, size_t) -> std::optional<uint64_t> {
        return uint64_t(bytes[0]) << 20;
    };
    // A feed of its own, because the fixture's decoder has no function that tells the cost in
    // advance.
    FakeHttp* const answers = new FakeHttp;
    LookfarFeed thumbnails(std::unique_ptr<mrd::Http>(answers), mrd::ImageDecoder(decode, peak),
                           removeTree, freeSpace, folder / "other", kBudget);
    answers->set(kThumbnail + "worth", {"\x80gb\xFF"});
    answers->set(kThumbnail + "dear", {"\x81gb\xFF"});
    // "dear" comes first, so it has been refused once "worth" is there to take.
    thumbnails.setWantedThumbnails({"dear", "worth"});
    std::vector<LookfarFeed::Thumbnail> taken;
    await([&] { return !(taken = thumbnails.takeThumbnails()).empty(); });
    EXPECT_EQ(taken[0].id, "worth");
    // 0x80 is 128 MiB, just at the limit, and is decoded; 0x81 is 129 MiB and is turned away
    // before the decoder is called.
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(askedPixels, 4096u * 4096);
    EXPECT_THAT(log.text(), HasSubstr("Lookfar: thumbnail for dear didn't decode: the picture "
                                      "would take 129 MiB to decode, more than a thumbnail may "
                                      "(128 MiB)"));
}

TEST_F(Feed, TheAtlasReusesTheSlotsOfCardsFarFromTheRing) {
    std::vector<CatalogEntry> catalog;
    // Card i gets a pixel whose red is i, so a tile's first byte tells which card it belongs to.
    for (char i = 0; i < 70; ++i) {
        catalog.push_back({.id = std::to_string(i)});
        http->set(kThumbnail + catalog.back().id, {{i, 0, 0, '\xFF'}});
    }
    ThumbnailAtlas atlas;
    HomeSpace home;
    home.setCards(atlas.makeCards(catalog, false));

    // Plays the renderer's part: it remembers what was last uploaded to each slot, and so shows a
    // slot that was reused without new pixels.
    std::map<int32_t, int> redBySlot;
    for (int step = 0; step < 14; ++step) { // a lap and a little
        // Goes on until the cards near the ring all have a tile; thumbnails arrive from the worker
        // a few at a time, and each update() hands on what has come.
        await([&] {
            for (const mrd::HomeTile& tile : atlas.update(*feed, home)) {
                redBySlot[tile.index] = tile.pixels[0];
            }
            return std::ranges::none_of(home.cardOrder(4), [&](int32_t card) {
                return home.cards()[card].tile == kNoTile;
            });
        });
        for (const HomeCard& card : home.cards()) {
            if (card.tile == kNoTile) {
                EXPECT_TRUE(atlas.tile(card.id).empty());
            } else {
                // A card that points to a slot must find its own picture there. One whose slot
                // went to another card must have lost its tile.
                ASSERT_EQ(std::to_string(redBySlot[card.tile]), card.id);
                EXPECT_EQ(std::to_string(atlas.tile(card.id)[0]), card.id);
            }
        }
        // 2.5 seconds with the stick held over, which brings other cards to the ring.
        for (int frame = 0; frame < 25; ++frame) {
            home.update(0.1f, std::nullopt, 1, false);
        }
    }
    EXPECT_EQ(redBySlot.size(), mrd::kHomeTileSlots);
    // Card 0 lost its slot on the way round and was fetched a second time when the lap came back
    // to it.
    EXPECT_EQ(std::ranges::count(http->requests(), kThumbnail + "0"), 2);

    // Building the cards anew must keep the slots already filled, or the pictures would have to be
    // loaded again.
    const std::vector<HomeCard> rebuilt = atlas.makeCards(catalog, true);
    EXPECT_TRUE(std::ranges::equal(rebuilt, home.cards(), {}, &HomeCard::tile, &HomeCard::tile));
}

TEST(SquareThumbnail, CropsFiltersAndFillsTheBackground) {
    mrd::Image wide{8, 4};
    for (uint8_t i = 0; i < 32; ++i) {
        wide.pixels.insert(wide.pixels.end(), {uint8_t(i % 8 * 20), uint8_t(i / 8 * 20), 7, 255});
    }
    // The middle 4 by 4 is kept, columns 2 to 5, and each result averages 2 by 2 pixels. The first
    // has red (40 + 60) / 2 = 50 and green (0 + 20) / 2 = 10; the one to its right has red (80 +
    // 100) / 2 = 90.
    EXPECT_THAT(makeSquareThumbnail(wide, 2),
                ElementsAre(50, 10, 7, 255, 90, 10, 7, 255, 50, 50, 7, 255, 90, 50, 7, 255));
    // White at alpha 128 gives 128; the 8, 11 and 9 above that come from the background, and the
    // result is opaque.
    EXPECT_THAT(makeSquareThumbnail({1, 1, {255, 255, 255, 128}}, 1),
                ElementsAre(136, 139, 137, 255));
    // Four bytes are too few for 2 by 2 pixels, which take 16. The answer is a transparent tile
    // rather than a read past the end.
    EXPECT_THAT(makeSquareThumbnail({2, 2, {1, 2, 3, 4}}, 1), ElementsAre(0, 0, 0, 0));
}

} // namespace
} // namespace quest
