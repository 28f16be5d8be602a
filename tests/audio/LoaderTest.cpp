/*
 * Runs the sound loader against one fake that is both its server and its decoder, so that the
 * wording of a URL picks how a load turns out. A request goes from the test to the loader's
 * thread, through the fake's download into a file of the cache folder and its decoding into the
 * sink, and comes back through takeDone, which the tests poll. Two atomic flags let a test act
 * while a load is known to be running. After each loader test the cache folder must be empty.
 */
#include "audio/Loader.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "audio/Decoder.h"
#include "base/Files.h"
#include "base/Text.h"
#include "gallery/Http.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace mrd::audio {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;

/// A server and a decoder in one. A word in the URL says how each behaves, and the file that is
/// downloaded holds the URL.
class FakeSounds final : public Http, public Decoder {
public:
    bool request(const std::string& url, const std::vector<std::string>&, const std::string*,
                 const std::string& savePath, HttpResponse& response,
                 const HttpProgress& progress) override {
        files.push_back(pathText(toPath(savePath).filename()));
        EXPECT_TRUE(writeFile(savePath, url));
        if (url == "offline") return false;
        if (url == "refused") return fail(&response.error, "refused");
        // The announced total alone is over the limit, so the loader must refuse before a byte has
        // come.
        if (url == "huge") return progress(0, kMaxSoundFileBytes + 1, 0);
        // Compressed, as it was sent: what it decodes to is what takes room.
        for (; url == "stream"; streamed += 1 << 20) {
            // Only a refusal ends this loop. A size of 512 MB is still allowed, so it comes one
            // step later, with streamed at 513 MB.
            if (!progress(streamed / 100, 0, streamed)) return false;
        }
        // Ends when the test sets released, or when progress returns false because the loader
        // breaks the download off.
        while (url == "stalled" && !released) {
            markBusy();
            if (!progress(0, 0, 0)) return false;
        }
        response.status = url == "missing" ? 404 : 200;
        return true;
    }

    bool decode(const std::string& path, PcmSink& sink, std::string* error) override {
        std::string url;
        EXPECT_TRUE(readFile(path, url));
        if (url == "hungry") throw std::bad_alloc();
        const std::vector<float> block(1000, 0.5f);
        // At this rate the clip hardly grows, so only the loader's end can stop the decoding.
        sink.begin(url == "slow" ? INT32_MAX : 48000, 1);
        if (url == "empty") return true;
        const bool endless = url == "slow" || url.find("long") != std::string::npos;
        // An endless decode stops only when the sink refuses a block. Other URLs write one block
        // of 1000 mono samples, which makes 1000 frames at 48000 Hz.
        while (sink.write(block.data(), block.size()) && endless) {
            markBusy();
        }
        return url != "corrupt" || fail(error, "garbled");
    }

    std::vector<std::string> files;
    uint64_t streamed = 0;
    // Both flags are used while a load runs, hence atomic. The plain members above are read only
    // after the loads were collected or their loader was destroyed.
    std::atomic<bool> busy = false;
    std::atomic<bool> released = false;

private:
    void markBusy() {
        if (!busy.exchange(true)) busy.notify_all();
        std::this_thread::yield();
    }
};

class LoaderTest : public testing::Test {
protected:
    void TearDown() override {
        loader.reset();
        EXPECT_TRUE(std::filesystem::is_empty(toPath(cacheDir)));
    }

    // Polls until at least this many results are there. It may return more, and it never returns
    // if fewer are to come.
    std::vector<Loader::Done> await(size_t count) {
        std::vector<Loader::Done> all;
        while (all.size() < count) {
            std::ranges::move(loader->takeDone(), std::back_inserter(all));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return all;
    }

    // Needs a loader with nothing pending, or an earlier request's result could be taken for this
    // one's.
    Loader::Done load(const std::string& url) {
        loader->request(url);
        return await(1).front();
    }

    mrd::test::TempFolder folder;
    std::string cacheDir = folder / "lookfar/sound";
    FakeSounds fake;
    // Declared last and so destroyed first, since it points to the fake and works in the folder.
    std::optional<Loader> loader{std::in_place, &fake, &fake, cacheDir};
};

TEST(SoundExtension, IsTakenFromTheLastNameOfThePathWhenKnown) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/b/Song.MP3?x=1.wav", ".mp3"},
        {"https://h/track.flac#t", ".flac"},
        {"a.b.weba", ".weba"},
        {"https://h/a.mp3/song", ""},
        {"https://h/song.xyz", ""},
        {"https://h/songmp3", ""},
    };
    for (const auto& [url, extension] : cases) {
        EXPECT_EQ(soundExtension(url), extension) << url;
    }
}

TEST_F(LoaderTest, DownloadsAUrlOnceWhileItsClipIsCached) {
    loader->request("");
    SharedClip held = load("a.MP3?token").clip;
    ASSERT_TRUE(held);
    EXPECT_EQ(held->frames(), 1000u);
    // Nobody holds the clip of "b", so the second load relies on the cache, and the one after the
    // purge downloads again, as sound-3. The clip held above survives the purge.
    load("b");
    load("b");
    loader->purgeCache();
    EXPECT_EQ(load("a.MP3?token").clip, held);
    EXPECT_EQ(load("b").error, "");
    EXPECT_THAT(fake.files, ElementsAre("sound-1.mp3", "sound-2", "sound-3"));
}

TEST_F(LoaderTest, SaysWhyALoadFailedAndTriesAgainWhenAsked) {
    const std::pair<const char*, const char*> cases[] = {
        {"missing", "HTTP 404"},
        {"missing", "HTTP 404"},
        {"offline", "no connection"},
        {"refused", "refused"},
        {"huge", "the file is over 512 MB"},
        {"stream", "the file is over 512 MB"},
        {"corrupt", "garbled"},
        {"empty", "no sound in the file"},
        {"hungry", "out of memory"},
    };
    for (const auto& [url, error] : cases) {
        const Loader::Done done = load(url);
        EXPECT_EQ(done.url, url);
        EXPECT_EQ(done.clip, nullptr);
        EXPECT_EQ(done.error, error);
    }
    // One download per case, also for the URL that is missing twice: a failure isn't cached.
    EXPECT_EQ(fake.files.size(), std::size(cases));
    EXPECT_EQ(fake.streamed >> 20, 513u);
}

TEST_F(LoaderTest, CutsALongSoundKeepsItsTokenOutOfTheLogAndDoesntRunAhead) {
    const mrd::test::LogCapture log;
    // The user part contains an @ and so does the path, so the log must cut at the last @ before
    // the path.
    const std::string url = "https://me:p@ss@host/a@b/long.ogg?token=x#y";
    EXPECT_EQ(load(url).clip->frames(), 28'800'000u);
    EXPECT_THAT(log.text(), HasSubstr("Audio: https://host/a@b/long.ogg is longer than 10 minutes; "
                                      "the rest is left out\n"));

    // Four such clips pass the budget, and the loader then waits until they are collected.
    size_t waiting = 20;
    for (size_t i = 0; i < waiting; ++i) {
        loader->request(url);
    }
    while (waiting > 0) {
        const size_t collected = await(1).size();
        EXPECT_LE(collected, 4u);
        waiting -= collected;
    }
}

TEST_F(LoaderTest, CancellingSparesTheRunningLoadAndTheUrlToKeep) {
    for (const char* url : {"stalled", "a", "b", "c", "b"}) {
        loader->request(url);
    }
    // The first load must be running by now; still queued, it would be cancelled with "a" and "c".
    // It is released only after the cancelling, so that neither of those can start.
    fake.busy.wait(false);
    loader->cancelAllBut("b");
    loader->request("last");
    fake.released = true;
    const auto url = [](const char* text) { return Field(&Loader::Done::url, text); };
    EXPECT_THAT(await(4), ElementsAre(url("stalled"), url("b"), url("b"), url("last")));
}

TEST_F(LoaderTest, EndsADownloadOrADecodeWhenDestroyed) {
    for (const char* url : {"stalled", "slow"}) {
        fake.busy = false;
        loader->request(url);
        // Queued behind a load that can't end by itself, this one must not start when the loader
        // goes: two downloads are counted, not four.
        loader->request("never");
        fake.busy.wait(false);
        loader.emplace(&fake, &fake, cacheDir);
    }
    EXPECT_EQ(fake.files.size(), 2u);
}

} // namespace
} // namespace mrd::audio
