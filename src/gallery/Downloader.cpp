/*
 * Carries out the requests of a scene download one at a time, with setStage placing each on the
 * progress bar. fetch goes through request, whose callback enforces the file's bound and reports
 * progress, and renews an expired address once through renewAccess. A refusal lasts for one fetch,
 * but a cancel stays set for the downloader's life. failureText turns whatever stopped a fetch
 * into a single message.
 */
#include "gallery/Downloader.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/Log.h"
#include "base/Text.h"
#include "gallery/AssetUrl.h"
#include "gallery/DriveFile.h"
#include "splat/Json.h"

namespace mrd {
namespace {

// Quotes and backslashes are escaped and control characters dropped, so that the token can't break
// the JSON string: a"b is sent as a\"b.
std::string renewalBody(std::string_view token) {
    std::string body = R"({"mdAccess":")";
    for (const char c : token) {
        if (c == '"' || c == '\\') body += '\\';
        if (static_cast<unsigned char>(c) >= ' ') body += c;
    }
    return body + R"("})";
}

} // namespace

void Downloader::setStage(const Stage& stage, size_t index, size_t count) {
    // Also keeps `count` above 0, by which report divides.
    assert(index < count);
    stage_ = stage;
    index_ = index;
    count_ = count;
}

bool Downloader::fetch(const std::string& url, const std::string& savePath, HttpResponse& response,
                       std::string* error, const FileBound& bound) {
    // failureText looks at the refusal first, so one left from an earlier file would hide this
    // file's own error.
    refusal_ = nullptr;
    request(url, savePath, response, bound);
    if (response.status == kHttpUnauthorized && response.lease == "expired" && !cancelled_) {
        std::string renewed;
        if (!renewAccess(url, renewed, error)) return false;
        request(renewed, savePath, response, bound);
    }
    // A status of 200 isn't enough, since the user may have cancelled during the request.
    return (response.status == kHttpOk && !cancelled_) || fail(error, failureText(response));
}

bool Downloader::save(const std::string& path, std::span<const uint8_t> bytes, const char* failure,
                      std::string* error) {
    std::string why;
    bool roomUnknown = false;
    const bool written = writeDriveFile(path, bytes, options_.freeSpace, &why, &roomUnknown);
    noteRoom(roomUnknown);
    return written || fail(error, boundText(why).value_or(failure));
}

// Once for the whole download, which may write thousands of files.
void Downloader::noteRoom(bool unknown) {
    // The flag is only exchanged when the room is unknown, so the first such file gives the
    // warning and later ones stay silent.
    if (unknown && !std::exchange(toldRoomUnknown_, true)) {
        logWarning(
            "Download: the free space on the drive of %s is unknown, so the scene may "
            "leave it less than its reserve",
            printable(options_.folder).c_str());
    }
}

void Downloader::request(const std::string& url, const std::string& savePath,
                         HttpResponse& response, const FileBound& bound) {
    http_.request(url, options_.headers, nullptr, savePath, response,
                  [&](uint64_t received, uint64_t total, uint64_t decoded) {
                      // The announced length can refuse a file early; the decoded size catches one
                      // that announces none or unpacks to more.
                      if (std::max(decoded, total) > bound.bytes) {
                          refusal_ = bound.refusal;
                          return false;
                      }
                      // Without an announced length the bar stays at the file's start.
                      return report(total > 0 ? std::min(float(received) / float(total), 1.0f) : 0);
                  });
    noteRoom(response.roomUnknown);
}

bool Downloader::renewAccess(const std::string& url, std::string& renewed, std::string* error) {
    const std::optional<std::string> token = accessToken(url);
    if (!token) return fail(error, "the download expired");

    // The bar stands still meanwhile, but a cancel mustn't wait for a server that doesn't answer.
    const std::string body = renewalBody(*token);
    HttpResponse response;
    http_.request(options_.renewUrl, {kJsonContentType}, &body, {}, response,
                  [this](auto...) { return report(0); });
    if (cancelled_) return fail(error, failureText(response));

    // Any other status, a reply that isn't JSON or one without an address leaves `renewed` empty,
    // which is the failure below.
    if (JsonValue reply; response.status == kHttpOk && parseJson(response.text(), reply)) {
        renewed = jsonString(reply.find("url"));
    }
    return !renewed.empty() || fail(error, "the download expired and couldn't be renewed");
}

bool Downloader::report(float fractionOfFile) {
    // The second of four files, half done, gives (1 + 0.5) / 4 = 0.375 of the stage; with base 0.2
    // and span 0.4 the bar stands at 0.35.
    const float fractionOfStage = (float(index_) + fractionOfFile) / float(count_);
    if (progress_ && !progress_(stage_.text, stage_.base + stage_.span * fractionOfStage)) {
        cancelled_ = true;
    }
    return !cancelled_;
}

// What the user can act on is said in whole sentences.
std::optional<std::string> Downloader::boundText(const std::string& error) {
    constexpr int kGibShift = 30;
    if (error == kFileTooLarge) {
        return format("A file of this scene is larger than %llu GiB, which no scene needs.",
                      static_cast<unsigned long long>(kMaxFileBytes >> kGibShift));
    }
    if (error == kDriveNearlyFull) {
        return format(
            "There is no room for this scene: it would leave less than %llu GiB free on "
            "the drive of the data folder.",
            static_cast<unsigned long long>(kMinFreeDriveBytes >> kGibShift));
    }
    return std::nullopt;
}

std::string Downloader::failureText(const HttpResponse& response) const {
    // The order matters: a refusal and a cancel both stop the request from the callback, so the
    // status and error it leaves don't tell the real reason. The size and room limits come next,
    // as their sentences say more than a status.
    if (refusal_) return refusal_;
    if (cancelled_) return "cancelled";
    if (std::optional<std::string> text = boundText(response.error)) return *text;
    switch (response.status) {
        case 0: return response.error.empty() ? "no connection" : response.error;
        case kHttpUnauthorized:
        case kHttpForbidden:
            return format("Meridel didn't allow the download (HTTP %d)", response.status);
        case kHttpNotFound: return "a file of this scene is missing (HTTP 404)";
        default: return format("HTTP %d", response.status);
    }
}

} // namespace mrd
