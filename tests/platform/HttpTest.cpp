// Runs against the gallery that tests/e2e/test_http.py prepares.

#include "gallery/Http.h"

#include <gmock/gmock.h>

#include <thread>

#include "base/BuildInfo.h"
#include "base/Files.h"
#include "gallery/HttpTransfer.h"
#include "platform/Services.h"
#include "support/TempFolder.h"

namespace mrd {
namespace {

using testing::IsEmpty;
using testing::StartsWith;

constexpr size_t kDataBytes = 3'000'000;
constexpr size_t kStalledAfter = 600'000;

// Wine's client ends a read only once it has filled the buffer, so what came before a stall may
// wait unseen in it; every other client hands on each byte as it arrives.
#ifdef _WIN32
constexpr size_t kHeldBack = HttpTransfer::kReadBufferBytes;
#else
constexpr size_t kHeldBack = 0;
#endif

// What every path below "/files/data" holds.
std::string expectedData() {
    std::string data(kDataBytes, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char(i % 251);
    }
    return data;
}

class HttpTest : public testing::Test {
protected:
    struct Report {
        uint64_t received, total, decoded;
    };

    /// `url` may be a path on the gallery.
    bool get(const std::string& url, const std::string& savePath = {},
             const HttpProgress& goOn = {}) {
        reports.clear();
        return http->request(url.starts_with('/') ? kGalleryOrigin + url : url, {}, nullptr,
                             savePath, response,
                             [&](uint64_t received, uint64_t total, uint64_t decoded) {
                                 reports.push_back({received, total, decoded});
                                 return !goOn || goOn(received, total, decoded);
                             });
    }

    void expectFailure(bool result, const testing::Matcher<std::string>& error) {
        EXPECT_FALSE(result);
        EXPECT_EQ(response.status, 0);
        EXPECT_THAT(response.error, error);
    }

    const std::unique_ptr<Http> http = quest::makeHttp();
    const test::TempFolder folder;
    HttpResponse response;
    std::vector<Report> reports;
};

TEST_F(HttpTest, FetchesIntoMemoryAndIntoAFile) {
    const std::string data = expectedData();
    for (const char* path : {"/files/data/plain", "/files/data/chunked", "/files/data/compressed",
                             "/files/data/redirected", "/files/data%2Fwith blank?a=%2B#end"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(get(path)) << response.error;
        EXPECT_EQ(response.status, 200);
        EXPECT_TRUE(response.text() == data);

        folder.write("file", data + "longer");
        ASSERT_TRUE(get(path, folder / "file")) << response.error;
        EXPECT_THAT(response.body, IsEmpty());
        EXPECT_TRUE(folder.read("file") == data);
    }
}

TEST_F(HttpTest, ReportsProgress) {
    ASSERT_TRUE(get("/files/data/plain"));
    EXPECT_GE(reports.size(), 5u);
    EXPECT_TRUE(std::ranges::is_sorted(reports, {}, &Report::received));
    EXPECT_EQ(reports.back().received, kDataBytes);
    EXPECT_EQ(reports.back().total, kDataBytes);

    ASSERT_TRUE(get("/files/data/chunked"));
    EXPECT_EQ(reports.back().total, 0u);

    ASSERT_TRUE(get("/files/empty", folder / "empty"));
    EXPECT_THAT(reports, testing::Not(IsEmpty()));
    EXPECT_EQ(fileSize(folder / "empty"), 0u);

    // Counted as sent, as the length is, so that the end shows only once the body is whole. The
    // compressed data is a small part of what it decodes to.
    ASSERT_TRUE(get("/files/data/compressed"));
    EXPECT_GE(reports.size(), 5u);
    EXPECT_TRUE(std::ranges::is_sorted(reports, {}, &Report::received));
    EXPECT_LT(reports.back().total, kDataBytes / 10);
    for (const auto& [received, total, decoded] : reports) {
        EXPECT_LE(received, total);
        EXPECT_TRUE(received < total || decoded == kDataBytes) << received << " " << decoded;
    }
    EXPECT_EQ(reports.back().received, reports.back().total);
    EXPECT_EQ(reports.back().decoded, kDataBytes);
}

// zlib can hold back what didn't fit the inflater's buffer once it has taken the last byte of the
// body: so it goes for a run of zero bytes in bare deflate data that ends a little past the end of
// that buffer, once or four times over.
TEST_F(HttpTest, TakesEveryWholeCompressedBody) {
    constexpr size_t kBufferBytes = 256 << 10;
    for (const size_t size : {kBufferBytes - 100, kBufferBytes + 100, 4 * kBufferBytes + 100}) {
        for (const std::string& file : {std::string(), folder / "file"}) {
            SCOPED_TRACE(testing::Message() << size << " " << file);
            ASSERT_TRUE(get("/deflated/" + std::to_string(size), file)) << response.error;
            EXPECT_EQ(response.status, 200);
            const std::string data =
                file.empty() ? std::string(response.text()) : folder.read("file");
            EXPECT_TRUE(data == std::string(size, '\0'));
        }
    }
    // A body without a byte is empty, whatever encoding the answer names.
    ASSERT_TRUE(get("/compressed-empty")) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_THAT(response.body, IsEmpty());
    folder.write("file", "longer");
    ASSERT_TRUE(get("/compressed-empty", folder / "file")) << response.error;
    EXPECT_EQ(fileSize(folder / "file"), 0u);
}

TEST_F(HttpTest, AnErrorAnswerIsNoFailureAndWritesNoFile) {
    folder.write("file", "kept");
    for (const char* path : {"/files/absent", "/compressed-error"}) {
        ASSERT_TRUE(get(path, folder / "file")) << path;
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.text(), "not found");
        EXPECT_EQ(response.lease, "");
        EXPECT_EQ(folder.read("file"), "kept");
    }

    ASSERT_TRUE(get("/files/data/plain?md_access=old"));
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(response.lease, "expired");
}

TEST_F(HttpTest, PostsJsonUnlessToldOtherwise) {
    const std::string body("a\0b", 3);
    const auto echo = [&](const std::vector<std::string>& headers, const std::string* sent) {
        http->request(std::string(kGalleryOrigin) + "/echo", headers, sent, {}, response, {});
        return std::string(response.text());
    };
    EXPECT_EQ(echo({}, &body), "POST MeridelVR application/json " + body);
    EXPECT_EQ(echo({"CONTENT-TYPE: text/plain"}, &body), "POST MeridelVR text/plain " + body);
    EXPECT_EQ(echo({}, nullptr), "GET MeridelVR  ");
}

TEST_F(HttpTest, SpeaksOnlyToAHostThatProvesItsName) {
    const std::string domain = kGalleryDomain;
    expectFailure(get("http://gallery." + domain + "/files/secret"), "not HTTPS");
    expectFailure(get("no address"), "bad URL");
    expectFailure(get("https://"), "bad URL");
    expectFailure(get("/files/secret\r\nX-Injected: 1"), "bad URL");
    expectFailure(get("https://untrusted." + domain + "/files/secret"), StartsWith("send failed"));
    expectFailure(get("https://elsewhere.example/files/secret"), StartsWith("send failed"));
    get("/redirect-to-http");
    EXPECT_NE(response.status, 200);
}

TEST_F(HttpTest, AnIncompleteBodyOrFileFails) {
    expectFailure(get("/files/data/cut"), "the answer was cut short");
    expectFailure(get("/files/data/cut", folder / "file"), "the answer was cut short");
    expectFailure(get("/files/data/plain", folder / "absent/file"),
                  "can't write " + folder / "absent/file");
    // The small file fits the stream's buffer, so only closing it finds the disk full; either is
    // the refusal that a look at the free space would have given.
    for (const char* path : {"/files/data/plain", "/files/small"}) {
        expectFailure(get(path, "/dev/full"), kDriveNearlyFull);
    }
}

// A length that isn't read strictly would let a body that was cut short pass for a whole one.
TEST_F(HttpTest, ReadsTheLengthStrictly) {
    for (const char* path : {"/length/plus", "/length/huge", "/length/two"}) {
        for (const std::string& file : {std::string(), folder / "file"}) {
            SCOPED_TRACE(path + file);
            expectFailure(get(path, file), "the answer's length is unreadable");
            EXPECT_FALSE(quest::pathExists(folder / "file"));
        }
    }
    expectFailure(get("/length/blank"), "the answer was cut short");
}

// Each answer below ends before its body does; kept, it would pass for the whole file.
TEST_F(HttpTest, NoAnswerCutShortPassesForWhole) {
    const auto unreadable = StartsWith("the answer's length is unreadable");
    const auto cut = StartsWith("the answer was cut short");
    const struct {
        const char* path;
        std::optional<testing::Matcher<std::string>> error; ///< none for a whole answer
    } cases[] = {
        {"/length/differing", unreadable},
        {"/length/differing-first", unreadable},
        {"/length/long", unreadable},
#ifdef _WIN32
        {"/length/empty", unreadable},
#else
        {"/length/empty", StartsWith("send failed")}, // curl refuses the answer itself
#endif
        {"/length/repeated", std::nullopt},
#ifndef _WIN32
        // Wine's client ends a chunked body that a close cut short as it ends a whole one, and
        // shows no sign of the difference; a compressed one is still caught by its stream.
        {"/cut/chunked", cut},
#endif
        {"/cut/compressed", cut},
        {"/cut/compressed-stream", cut},
    };
    for (const auto& [path, error] : cases) {
        for (const std::string& file : {std::string(), folder / "file"}) {
            SCOPED_TRACE(path + file);
            const bool whole = get(path, file);
            if (!error) {
                EXPECT_TRUE(whole) << response.error;
                EXPECT_EQ(file.empty() ? std::string(response.text()) : folder.read("file"), "abc");
                continue;
            }
            expectFailure(whole, *error);
        }
    }
}

TEST_F(HttpTest, BodiesInMemoryAreBounded) {
    ASSERT_TRUE(get("/endless-error"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body.size(), 65536u);
    expectFailure(get("/huge"), "the answer is too large");
}

TEST_F(HttpTest, CancelsAtAnyPoint) {
    const auto until = [](uint64_t limit) {
        return [=](uint64_t received, auto...) { return received < limit; };
    };
    expectFailure(get("/files/data/plain", {}, until(1)), "cancelled");
    expectFailure(get("/files/data/plain", {}, until(kDataBytes)), "cancelled");
    EXPECT_THAT(response.body, IsEmpty());

    // Neither of these ever goes on: only a poll can end the request other than by its time-out.
    // The first waits for the bytes before the stall to be reported, which only a poll in
    // mid-body can do.
    expectFailure(get("/files/data/stalled", folder / "file", until(kStalledAfter - kHeldBack)),
                  "cancelled");
    EXPECT_LE(reports.back().received, kStalledAfter);
    expectFailure(get("/files/data/silent", {}, [&](auto...) { return reports.size() < 3; }),
                  "cancelled");
    EXPECT_TRUE(get("/files/small"));
}

TEST_F(HttpTest, ServesSeveralThreadsAtOnce) {
    const std::string data = expectedData();
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            HttpResponse own;
            http->request(std::string(kGalleryOrigin) + "/files/data/plain", {}, nullptr, {}, own,
                          {});
            EXPECT_TRUE(own.text() == data) << own.error;
        });
    }
}

} // namespace
} // namespace mrd
