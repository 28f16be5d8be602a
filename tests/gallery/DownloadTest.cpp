/*
 * Runs whole downloads against a fake HTTP service and a temporary folder, then tests the parts
 * beneath: the drive file, the transfer and the inflater. The fixture's run method passes
 * downloadScene the fake service, the folder, a renewal address and a progress callback, and
 * returns the error text. Tests set answers, free space, removal and cancelling before they call
 * it, then look at the requests, the files, the log and the progress reported. Answers and
 * requests carry over from one run to the next within a test, so request counts add up.
 */
#include <gmock/gmock.h>
#include <zlib.h>

#include "FakeHttp.h"
#include "base/Files.h"
#include "base/Text.h"
#include "gallery/BodyInflater.h"
#include "gallery/DriveFile.h"
#include "gallery/SceneDownload.h"
#include "platform/Services.h"
#include "splat/Bytes.h"
#include "splat/Image.h"
#include "splat/Sog.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace mrd {
namespace {

using Answer = test::FakeHttp::Answer;
using testing::ElementsAre;
using testing::FloatEq;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using testing::StartsWith;

// The status and the word count together: a 401 that says something else, or a 403 that says this,
// is a plain refusal.
const Answer kExpired{"", 401, "expired"};

// `windowBits` as zlib takes them: 15 for a zlib stream, -15 for bare deflate data, 31 for gzip.
std::string compressed(std::string_view data, int windowBits, int level = 9) {
    // Zeroed fields make zlib use its own allocator.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst case for these settings, so one call with Z_FINISH takes all
    // the input and must end the stream.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    // zlib declares its input pointer without const, but deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Each test gets a new fixture, and with it an empty folder, a new log and no earlier requests.
class Download : public testing::Test {
protected:
    /// The error; empty on success.
    std::string run(SceneKind kind, const std::string& url) {
        // Keeps every fraction in one list and only the rising ones, with their stage, in the
        // other. Returning false is what cancels the download.
        const auto progress = [this](const std::string& stage, float fraction) {
            fractions.push_back(fraction);
            // A slow machine adds polls, which repeat the last fraction.
            if (fraction > (steps.empty() ? 0 : steps.back().second))
                steps.emplace_back(stage, fraction);
            return !cancelled();
        };
        std::string error;
        // The reason is always passed but shows up only in the message for a scene without a
        // readable file.
        const bool done = downloadScene(http, {.kind = kind, .url = url, .reason = "spz"},
                                        {.folder = folder / "scene",
                                         .removeTree = removeTree,
                                         .freeSpace = http.freeSpace,
                                         .renewUrl = "renew"},
                                        progress, &error);
        EXPECT_EQ(done, error.empty());
        // scene.txt must exist exactly when the download succeeded, or a partial scene would pass
        // for a whole one. A scene of no kind is refused before the folder is touched, so an older
        // scene.txt may rightly still be there.
        if (kind != SceneKind::None) {
            EXPECT_EQ(quest::pathExists(folder / "scene/scene.txt"), done);
        }
        return error;
    }

    // Serves a scene of one chunk described by `meta`. The chunk is number 1, since a number takes
    // place 0 among the file names, so its files land in chunks/1. Its address is resolved beside
    // the scene's and keeps the query.
    std::string runChunk(const std::string& meta) {
        http.set("https://h/lod?t", {R"({"filenames":[0,"c/meta.json"],
                                         "tree":{"lods":{"0":{"file":1,"count":3}}}})"});
        http.set("https://h/c%2Fmeta.json?t", {meta});
        return run(SceneKind::Lod, "https://h/lod?t");
    }

    /// A scene of `count` chunks, each described by `meta`.
    std::string runChunks(size_t count, const Answer& meta) {
        std::string names, lods;
        // Chunk i gets one leaf, which spans i to i + 1 along x, so no two leaves share their
        // bounds.
        for (size_t i = 0; i < count; ++i) {
            names += format(R"(%s"c%zu")", i ? "," : "", i);
            lods += format(R"(%s{"lods":{"0":{"file":%zu,"count":1}},)"
                           R"("bound":{"min":[%zu,0,0],"max":[%zu,1,1]}})",
                           i ? "," : "", i, i, i + 1);
            http.set(format("https://h/c%zu", i), meta);
        }
        http.set("https://h/lod",
                 {R"({"filenames":[)" + names + R"(],"tree":{"children":[)" + lods + "]}}"});
        return run(SceneKind::Lod, "https://h/lod");
    }

    const test::LogCapture log;
    test::FakeHttp http;
    // Replaced by tests that need emptying the folder to fail, or that look into it just before it
    // is emptied.
    TreeRemover removeTree = quest::removeTree;
    const test::TempFolder folder;
    std::vector<std::pair<std::string, float>> steps;
    std::vector<float> fractions; // every one reported
    std::function<bool()> cancelled = [] { return false; };
};

TEST_F(Download, EmptiesTheFolderOnlyForASceneThatItCanRead) {
    folder.write("scene/chunks/0/old", "old");
    // An unreadable scene must not cost the user the one already stored, so the refusal comes
    // before the folder is emptied.
    EXPECT_EQ(run(SceneKind::None, ""), "the headset can't read this scene's splats yet (spz)");
    EXPECT_EQ(folder.read("scene/chunks/0/old"), "old");

    http.set("a", {"bytes"});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "");
    EXPECT_EQ(folder.read("scene/scene.ply"), "bytes");
    EXPECT_FALSE(quest::pathExists(folder / "scene/chunks"));

    std::string error;
    // scene.ply is a file, so no folder can be made below it.
    EXPECT_FALSE(downloadScene(http, {.kind = SceneKind::Ply},
                               {.folder = folder / "scene/scene.ply/below",
                                .removeTree = quest::removeTree,
                                .freeSpace = http.freeSpace},
                               {}, &error));
    EXPECT_THAT(error, StartsWith("can't make " + folder / "scene/scene.ply/below: "));
}

TEST_F(Download, RenewsAnExpiredLeaseOnce) {
    // The token decodes to x, a plus, a quote, a backslash, a line break and y. The renewal sends
    // it as JSON, with the quote and backslash escaped and the line break dropped.
    const std::string url = "a?md_access=x%2B%22%5C%0Ay&v=2";
    const std::string renewal = R"(renew {"mdAccess":"x+\"\\y"})";
    http.set(url, kExpired);
    http.set("renew", {R"({"url":"b?md_access=z"})"});
    http.set("b?md_access=z", {"bytes"});
    EXPECT_EQ(run(SceneKind::Sog, url), "");
    EXPECT_EQ(folder.read("scene/scene.sog"), "bytes");
    EXPECT_THAT(http.requests(), ElementsAre(url, renewal, "b?md_access=z"));

    // Now the renewed address expires too. It isn't renewed again: this run adds three requests to
    // the first three, and the refusal is reported as final.
    http.set("b?md_access=z", kExpired);
    EXPECT_EQ(run(SceneKind::Sog, url), "Meridel didn't allow the download (HTTP 401)");
    EXPECT_EQ(http.requests().size(), 6u);

    // A reply without an address is a failed renewal, and so is one with an error status, even if
    // its body holds an address.
    for (const Answer& reply : {Answer{"{}"}, Answer{R"({"url":"b"})", 403}}) {
        http.set("renew", reply);
        EXPECT_EQ(run(SceneKind::Sog, url), "the download expired and couldn't be renewed");
    }

    http.hold("renew");
    // Cancelling has its own message, apart from that of a renewal that failed.
    cancelled = [] { return true; };
    EXPECT_EQ(run(SceneKind::Sog, url), "cancelled");
}

TEST_F(Download, NamesWhatTheServerSaid) {
    // The address has no token to renew, so an expired answer is reported at once.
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
    // One request for each case: none of these answers is tried again or leads to a renewal.
    EXPECT_EQ(http.requests().size(), std::size(cases));
}

// The number among the files is skipped and the repeated name fetched once, which makes four
// requests: the scene's levels, the chunk's description and two textures. The absolute address
// doesn't get the chunk's query, and the blank stays in the address but not in the file name.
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
    // A superset, since other steps may come in between. 0.4 lies a third of the way from 0.1 to
    // 1, and the chunk has three files.
    EXPECT_THAT(steps,
                testing::IsSupersetOf({
                    Pair(std::string("Reading the scene's levels of detail"), FloatEq(0.02f)),
                    Pair(std::string("Downloading the scene"), FloatEq(0.1f)),
                    Pair(std::string("Downloading the scene"), FloatEq(0.4f)),
                    Pair(std::string("Downloading the scene"), FloatEq(1)),
                }));
}

TEST_F(Download, RefusesTexturesThatWouldOverwriteAnotherFile) {
    // On a drive that ignores letter case, the first name would replace the chunk's own
    // description and the last two are one file. Different addresses with the same last part
    // collide as well, unlike one address given twice.
    for (const std::string names :
         {R"("Meta.JSON")", R"("NUL.webp")", R"("x/a.webp","y/a.webp")", R"("a.webp","A.webp")"}) {
        EXPECT_EQ(runChunk(R"({"quats":{"files":[)" + names + "]}}"),
                  "chunk meta.json names an unusable file")
            << names;
    }
    EXPECT_THAT(runChunk("{"), StartsWith("chunk meta.json: JSON: "));
}

// Each texture's address carries its chunk's, which lod-meta.json may make long.
TEST_F(Download, BoundsTheAddressesThatChunksMakeItKeep) {
    // At 300 KiB for each address, 256 textures would need about 75 MiB for addresses alone. Each
    // name by itself is usable, so it is the sum that must be refused, and before any texture is
    // asked for.
    const std::string chunk = "https://h/" + std::string(300 << 10, 'c') + "/meta.json";
    http.set("https://h/lod", {R"({"filenames":[")" + chunk + R"("],
                                   "tree":{"lods":{"0":{"file":0,"count":3}}}})"});
    std::string names;
    for (int i = 0; i < 255; ++i) {
        names += format(R"("%d.webp",)", i);
    }
    http.set(chunk, {R"({"quats":{"files":[)" + names + R"("last.webp"]}})"});
    EXPECT_EQ(run(SceneKind::Lod, "https://h/lod"), "chunk meta.json names an unusable file");
}

TEST_F(Download, BoundsEachFileAndLeavesRoomOnTheDrive) {
    constexpr uint64_t kGib = uint64_t{1} << 30;
    const std::string tooLarge = "A file of this scene is larger than 8 GiB, which no scene needs.";
    const std::string noRoom =
        "There is no room for this scene: it would leave less than 2 GiB "
        "free on the drive of the data folder.";
    std::vector<std::string> asked;
    std::function<uint64_t()> free;
    // Notes the folder before it asks for the answer, so that the answer can depend on how often
    // it was asked.
    http.freeSpace = [&](const std::string& folder) {
        asked.push_back(folder);
        return free();
    };
    // The reserve must remain after the whole file: one byte short is refused, while an exact fit
    // may begin. That transfer then fails only because five bytes arrive of the 1 GiB announced.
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
        // A transfer that broke off leaves nothing behind either.
        EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
    }

    // Others may fill the drive meanwhile.
    http.set("a", {std::string(4 * DriveFile::kSpaceCheckBytes, 'x')});
    asked.clear();
    // The first answer, before the file is made, is ample; the next leaves the bare reserve, so
    // not one more piece may be written. The body is four checks long, which shows that the
    // download stopped at the second question.
    free = [&] { return asked.size() == 1 ? 100 * kGib : kMinFreeDriveBytes; };
    EXPECT_EQ(run(SceneKind::Ply, "a"), noRoom);
    EXPECT_THAT(asked, ElementsAre(folder / "scene/", folder / "scene/"));
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
}

TEST_F(Download, WritesChunkDescriptionsWithTheBoundsOfEveryFile) {
    const std::string noRoom =
        "There is no room for this scene: it would leave less than 2 GiB "
        "free on the drive of the data folder.";
    const std::string tooLarge =
        "This scene's chunks are described in more bytes than any scene needs.";
    int asked = 0;
    uint64_t free = 0;
    http.freeSpace = [&](const std::string&) {
        ++asked;
        return free;
    };
    // Blanks after the braces keep it valid JSON that names no textures, so only its size matters:
    // 1 MiB and two bytes.
    const std::string meta = "{}" + std::string(1 << 20, ' ');
    // The drive has no room at all, so the first description, small as it is, must end the
    // download before the second is asked for.
    EXPECT_EQ(runChunks(40, {meta.substr(0, 4 << 10)}), noRoom);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(http.requests().size(), 2u); // lod-meta.json and the first description
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());

    free = UINT64_MAX;
    // Each alone, announced or not, and all together; what a compressed one decodes to counts.
    for (const Answer& answer :
         {Answer{meta + " "}, Answer{"{}", kHttpOk, "", 1 << 30}, Answer{meta.substr(0, 1 << 19)},
          Answer{.body = compressed(meta + " ", 31), .encoding = "gzip"}}) {
        // Descriptions below 1 MiB with no length announced come 80 times, the others once. 80 of
        // 512 KiB make 40 MiB, too much together though each passes alone, as the three at the end
        // show.
        EXPECT_EQ(runChunks(answer.body.size() < (1 << 20) && !answer.length ? 80 : 1, answer),
                  tooLarge);
        EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
    }
    EXPECT_EQ(runChunks(3, {meta.substr(0, 1 << 19)}), "");
}

// What the reader would refuse never takes room on the drive.
TEST_F(Download, RefusesAFileLargerThanItsReaderTakesBeforeMakingIt) {
    std::vector<std::string> made;
    // Looks for the refused files just before the folder is emptied. Afterwards they would be gone
    // in any case, and a file made too early would go unnoticed.
    removeTree = [&](const std::string& path) {
        for (const char* file : {"scene/scene.sog", "scene/chunks/1/a.webp"}) {
            if (quest::pathExists(folder / file)) made.push_back(file);
        }
        return quest::removeTree(path);
    };
    // With boundless room, only the reader's own limit can refuse the files.
    http.freeSpace = [](const std::string&) { return UINT64_MAX; };
    http.set("a", {.body = "bytes", .length = kMaxSogBundleBytes + 1});
    EXPECT_EQ(run(SceneKind::Sog, "a"),
              "This scene's SOG file is larger than the viewer can read.");
    http.set("https://h/c%2Fa.webp?t", {.body = "bytes", .length = kMaxPictureFileBytes + 1});
    EXPECT_EQ(runChunk(R"({"means":{"files":["a.webp"]}})"),
              "A picture of this scene is larger than the viewer can read.");
    EXPECT_THAT(made, IsEmpty());
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());

    // A PLY file has no such bound, so its transfer begins.
    http.set("a", {.body = "bytes", .length = kMaxSogBundleBytes + 1});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "the answer was cut short");
}

TEST_F(Download, SaysWhatItCouldNotDo) {
    // Failing to empty the folder goes to the log; the caller still learns why the download itself
    // failed.
    removeTree = [](const std::string&) { return std::make_error_code(std::errc::io_error); };
    http.set("a", {"", 503});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "HTTP 503");
    EXPECT_THAT(log.text(), HasSubstr("Download: can't empty " + folder / "scene: "));

    // Said once for all the files of a download, which may be thousands.
    removeTree = quest::removeTree;
    // Free space that can't be told doesn't stop the download, but the log must say that the
    // reserve isn't assured.
    http.freeSpace = [](const std::string&) { return std::nullopt; };
    http.set("https://h/a.webp", {"picture"});
    EXPECT_EQ(runChunks(3, {R"({"means":{"files":["a.webp"]}})"}), "");
    EXPECT_EQ(listFolder(folder / "scene/chunks").size(), 3u);
    const std::string unknown = "Download: the free space on the drive of " + folder / "scene" +
                                " is unknown, so the scene may leave it less than its reserve";
    // Split into lines, so that the matcher counts how often the warning was logged.
    EXPECT_THAT(split(log.text(), '\n'), testing::Contains(HasSubstr(unknown)).Times(1));
}

TEST_F(Download, BoundsTheNumberOfChunks) {
    // One chunk too many is refused from the list alone, before any description is fetched; the
    // exact limit passes.
    EXPECT_EQ(runChunks(kMaxLodChunks + 1, {"{}"}),
              "This scene is split into more chunks than any scene needs.");
    EXPECT_EQ(http.requests().size(), 1u); // lod-meta.json alone
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
    EXPECT_EQ(runChunks(kMaxLodChunks, {"{}"}), "");
}

TEST_F(Download, TakesOnlyDigitsForTheLength) {
    // One byte over the limit for a header value. Without its first zero it just fits and reads as
    // 3, so leading zeros are allowed but the length of the text is bounded.
    const std::string overlong = std::string(kMaxHeaderValueBytes, '0') + "3";
    // No header at all counts as 0, but an empty one is unreadable. The largest 64-bit number
    // reads, and the next one up is refused rather than wrapped to 0.
    const struct {
        std::vector<std::string> values;
        std::optional<uint64_t> length;
    } cases[] = {
        {{}, 0},
        {{"3"}, 3},
        {{" 3\t"}, 3},
        {{"18446744073709551615"}, UINT64_MAX},
        {{"18446744073709551616"}, std::nullopt},
        {{"+3"}, std::nullopt},
        {{"-0"}, std::nullopt},
        {{"3 5"}, std::nullopt},
        {{"0x3"}, std::nullopt},
        // A client may frame the body by any instance, so all must agree.
        {{"3,3"}, 3},
        {{"3", " 3 "}, 3},
        {{"3", "10"}, std::nullopt},
        {{"3, 10"}, std::nullopt},
        {{"3,"}, std::nullopt},
        {{""}, std::nullopt},
        {{"3", ""}, std::nullopt},
        {{overlong.substr(1)}, 3},
        {{overlong}, std::nullopt},
    };
    for (const auto& [values, length] : cases) {
        EXPECT_EQ(parseContentLength(values), length) << testing::PrintToString(values);
    }
    // A body cut short of a length that didn't read would pass for whole.
    http.set("a", {.body = "abc", .lengthText = "+5"});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "the answer's length is unreadable");
    EXPECT_THAT(listFolder(folder / "scene"), IsEmpty());
}

TEST(DriveFile, RefusesBeforeTheFileIsMade) {
    const test::TempFolder folder;
    // An expected size of 0 still needs room for one check interval above the reserve. A known
    // size needs room for all of it, and one byte less is refused.
    const struct {
        uint64_t expected, free;
        const char* error;
    } refusals[] = {
        {kMaxFileBytes + 1, UINT64_MAX, kFileTooLarge},
        {0, kMinFreeDriveBytes + DriveFile::kSpaceCheckBytes - 1, kDriveNearlyFull},
        {kMaxFileBytes, kMinFreeDriveBytes + kMaxFileBytes - 1, kDriveNearlyFull},
    };
    for (const auto& [expected, free, error] : refusals) {
        DriveFile file([free](const std::string&) { return free; });
        EXPECT_FALSE(file.open(folder / "f", expected));
        EXPECT_EQ(file.error(), error);
        EXPECT_FALSE(quest::pathExists(folder / "f"));
    }
    // The largest file with exactly enough room opens, so both limits are inclusive.
    DriveFile file([](const std::string&) { return kMinFreeDriveBytes + kMaxFileBytes; });
    EXPECT_TRUE(file.open(folder / "f", kMaxFileBytes) && file.close());
}

// The platform's own answer, for a folder whose name has blanks and non-ASCII characters.
TEST(DriveFile, AsksThePlatformForTheRoomLeft) {
    const test::LogCapture log;
    const test::TempFolder folder;
    const std::optional<uint64_t> free = quest::freeSpace(folder.path() + "/");
    ASSERT_TRUE(free);
    // A drive this full would make the file refuse to open, which says nothing about the question
    // being tested.
    if (*free < kMinFreeDriveBytes + DriveFile::kSpaceCheckBytes) {
        GTEST_SKIP() << "this machine's drive has less than the reserve free";
    }
    std::optional<uint64_t> answer;
    // Keeps the platform's answer as it passes it on; if it is still unset at the end, the file
    // never asked.
    DriveFile file([&](const std::string& path) { return answer = quest::freeSpace(path); });
    EXPECT_TRUE(file.open(folder / "f", 1) && file.write(asBytes("x")) && file.close());
    EXPECT_EQ(folder.read("f"), "x");
    ASSERT_TRUE(answer);
    EXPECT_GT(*answer, kMinFreeDriveBytes);
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("unknown")));
}

TEST(DriveFile, StopsAtTheFileBound) {
#ifdef _WIN32
    // The null device discards what it is given, so the test can write up to the limit without
    // filling a drive.
    const std::string nowhere = "NUL";
#else
    const std::string nowhere = "/dev/null";
#endif
    int asked = 0;
    DriveFile file([&](const std::string&) {
        ++asked;
        return UINT64_MAX;
    });
    ASSERT_TRUE(file.open(nowhere, 0));
    const std::vector<uint8_t> piece(DriveFile::kBufferBytes);
    uint64_t written = 0;
    while (file.write(piece)) {
        written += piece.size();
    }
    // The pieces add up to exactly the limit, so the write that fails is the first one beyond it.
    EXPECT_EQ(written, kMaxFileBytes);
    EXPECT_EQ(file.error(), kFileTooLarge);
    // Opening asks too, and its answer covers the first interval, so the total is one question for
    // each interval and none extra.
    EXPECT_EQ(asked, int(kMaxFileBytes / DriveFile::kSpaceCheckBytes));
    // After a refused write, closing must fail as well, or a file cut short would count as
    // finished.
    EXPECT_FALSE(file.close());
}

TEST(HttpTransfer, BoundsABodyOfUnannouncedLength) {
    const std::string inMemory;
    const HttpProgress progress;
    HttpResponse response;
    HttpTransfer transfer(inMemory, response, progress, quest::freeSpace);
    ASSERT_TRUE(transfer.begin({.status = kHttpOk}));
    // Two halves of 128 MiB reach the limit of 256 MiB exactly; a single byte more is refused, and
    // the transfer can't finish after that.
    const std::vector<uint8_t> half(128 << 20);
    EXPECT_TRUE(transfer.write(half) && transfer.write(half));
    EXPECT_FALSE(transfer.write({half.data(), 1}) || transfer.finish());
    EXPECT_EQ(response.error, "the answer is too large");
}

// Each stream is fed a byte at a time as well, since the first piece may not show its format.
TEST(BodyInflater, DecodesWhatItOffersAndKnowsAStreamThatEndedEarly) {
    std::string data;
    // The square wraps around in 32 bits, which is well defined for unsigned numbers. The 400,000
    // bytes exceed the inflater's buffer of 256 KiB, so the output can't come in one piece.
    for (uint32_t i = 0; i < 400'000; ++i) {
        data += char(i * i % 253);
    }
    const std::string gzip = compressed(data, 31);
    // Deflate is accepted with and without its zlib wrapper. A stream cut short isn't damaged,
    // only not ended, even if just the last byte of its trailer is absent; the caller has to ask
    // for both.
    const struct {
        const char* encoding;
        std::string body;
        std::string decoded;
        bool ended, damaged;
    } cases[] = {
        {"gzip", gzip, data, true, false},
        {"GZIP", gzip + gzip, data + data, true, false}, // members one after another
        {"deflate", compressed(data, 15), data, true, false},
        {"deflate", compressed(data, -15), data, true, false},
        {"x-gzip", gzip.substr(0, gzip.size() / 2), "", false, false},
        {"gzip", gzip.substr(0, gzip.size() - 1), "", false, false}, // all but its check
        {"gzip", "not compressed at all", "", false, true},
    };
    for (const auto& [encoding, body, decoded, ended, damaged] : cases) {
        for (const size_t piece : {body.size(), size_t{1}}) {
            SCOPED_TRACE(testing::Message() << encoding << " " << body.size() << " " << piece);
            bool known = false;
            const std::unique_ptr<BodyInflater> inflater = BodyInflater::make(encoding, known);
            ASSERT_TRUE(inflater && known);
            std::string out;
            bool broken = false;
            for (size_t at = 0; at < body.size() && !broken; at += piece) {
                const auto bytes = asBytes(std::string_view(body).substr(at, piece));
                inflater->inflate(
                    bytes, [&](auto p) { return out.append(p.begin(), p.end()), true; }, broken);
            }
            EXPECT_EQ(inflater->ended(), ended);
            EXPECT_EQ(broken, damaged);
            // Of a stream that didn't end, whatever came out before is left uncompared.
            if (ended) {
                EXPECT_TRUE(out == decoded);
            }
        }
    }
    bool known = false;
    // Identity is known but needs no inflater. That leaves `known` true, so the next call must
    // clear it for an encoding that can't be decoded.
    EXPECT_FALSE(BodyInflater::make("identity", known) || !known);
    EXPECT_FALSE(BodyInflater::make("br", known) || known);
}

// Whether `body` decodes to `size` bytes and ends, handed on in pieces of `piece` bytes.
bool decodesWhole(const char* encoding, std::string_view body, size_t piece, size_t size) {
    // The encoding must be one that yields an inflater, since the result is used without a check.
    // Only the size is compared, because losing held-back output makes the result shorter.
    bool known = false, damaged = false;
    const std::unique_ptr<BodyInflater> inflater = BodyInflater::make(encoding, known);
    size_t decoded = 0;
    for (size_t at = 0; at < body.size() && !damaged; at += piece) {
        inflater->inflate(
            asBytes(body.substr(at, piece)), [&](auto p) { return decoded += p.size(), true; },
            damaged);
    }
    return inflater->ended() && decoded == size && !damaged;
}

// zlib can hold back output that didn't fit the inflater's buffer even once it has taken the last
// byte of the body; then the stream ends only when it is asked for more. So it goes for a run of
// one value, as a file's padding or an attribute that all splats share, whose block ends in a
// short code. Each body's end falls on every side of the buffer's, once or four times over; the
// steps are prime, so that they meet every way in which a stream's last codes fall.
TEST(BodyInflater, DecodesBodiesWhoseEndFallsNearItsBufferEnd) {
    constexpr size_t kBufferBytes = 256 << 10; // the inflater's
    constexpr size_t kAround = 600;
    std::string zeros(4 * kBufferBytes + kAround, '\0'), ones;
    // Four bytes at a time may overshoot the zeros' size; each body takes only the first `size`
    // bytes.
    while (ones.size() < zeros.size()) {
        ones.append("\0\0\x80\x3f", 4); // 1.0 as a little-endian float
    }
    const struct {
        const char* encoding;
        int windowBits;
    } formats[] = {{"gzip", 31}, {"deflate", 15}, {"deflate", -15}};
    int runs = 0, refused = 0;
    std::string first;
    // The first range gives 110 sizes and the second 23. With two kinds of data, two levels, three
    // formats and two ways of cutting, that makes 3192 runs.
    for (const auto& [middle, step] : {std::pair{kBufferBytes, 11}, {4 * kBufferBytes, 53}}) {
        for (size_t size = middle - kAround; size <= middle + kAround; size += step) {
            for (const std::string* data : {&zeros, &ones}) {
                for (const int level : {6, 9}) {
                    for (const auto& [encoding, windowBits] : formats) {
                        const std::string body =
                            compressed(std::string_view(*data).substr(0, size), windowBits, level);
                        // Whole, or in two pieces: rounding half the size up keeps a lone last
                        // byte from becoming a third.
                        for (const size_t piece : {body.size(), body.size() / 2 + 1}) {
                            ++runs;
                            // The count goes up only when decoding fails, and only the first
                            // failure goes on to be described.
                            if (decodesWhole(encoding, body, piece, size) || refused++ > 0) {
                                continue;
                            }
                            first = format("%d window bits, level %d, %zu bytes, pieces of %zu",
                                           windowBits, level, size, piece);
                        }
                    }
                }
            }
        }
    }
    // One check after all the runs, so that a fault shows up as one message rather than thousands.
    EXPECT_EQ(refused, 0) << "of " << runs << " bodies, the first with " << first;
}

// Of a compressed file, the bytes as sent are what the length counts: what they decode to would
// fill the bar while most of the file is yet to come.
TEST_F(Download, ShowsAFileDoneOnlyOnceItIs) {
    std::string data;
    for (uint32_t i = 0; i < 3'000'000; ++i) {
        data += char(i * i % 253);
    }
    const std::string body = compressed(data, 31);
    ASSERT_GT(body.size(), 2 * HttpTransfer::kReadBufferBytes); // so that it comes in pieces
    http.set("a", {.body = body, .encoding = "gzip"});
    EXPECT_EQ(run(SceneKind::Ply, "a"), "");
    // Compared inside EXPECT_TRUE, so that a mismatch doesn't print three million bytes.
    EXPECT_TRUE(folder.read("scene/scene.ply") == data);
    ASSERT_THAT(steps, testing::SizeIs(testing::Ge(2u)));
    EXPECT_LT(steps.front().second, 1.0f); // it moved on the way
    // Once when the whole file was there, once for the download.
    EXPECT_EQ(std::ranges::count(fractions, 1.0f), 2);
}

} // namespace
} // namespace mrd
