#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "gallery/BodyInflater.h"
#include "gallery/DriveFile.h"
#include "gallery/Http.h"

namespace mrd {

/// The half of a request that is the same on every platform: where the body goes, its limits,
/// progress and cancel, and the outcome. A client calls begin once and write for each piece of the
/// body, poll whenever it has waited, and then finish or fail. When a call returns false, it stops
/// the transfer and calls finish. A file is written through a DriveFile, with its bounds. The body
/// arrives as the server sent it, still in its Content-Encoding, which the transfer undoes: so the
/// length announced and the end of a compressed stream are judged the same way on every platform.
class HttpTransfer {
public:
    static constexpr char kUserAgent[] = "MeridelVR";
    static constexpr char kLeaseHeader[] = "X-Asset-Lease";
    static constexpr std::chrono::seconds kConnectTimeout{15};
    static constexpr std::chrono::seconds kSilenceTimeout{60};
    static constexpr std::chrono::milliseconds kPollInterval{100};
    static constexpr size_t kReadBufferBytes = DriveFile::kBufferBytes;

    /// What a client offers to take, and what the transfer can undo.
    static constexpr char kAcceptEncoding[] = "Accept-Encoding: gzip, deflate";

    /// The answer's status and the values of three of its headers, empty where absent.
    struct Head {
        int32_t status = 0;
        std::vector<std::string> contentLengths; ///< every instance of the header, in order
        std::string contentEncoding;
        std::string lease;
    };

    /// Resets `response`. The first three must outlive the transfer.
    HttpTransfer(const std::string& savePath, HttpResponse& response, const HttpProgress& progress,
                 FreeSpace freeSpace);

    /// Fails the transfer unless `url` is an HTTPS address without control characters.
    bool checkUrl(const std::string& url);

    /// Fails the transfer when a 200 answer's length is not one decimal number below 2^64, or its
    /// encoding is not one that the client offered to take. The progress function is told of the
    /// answer before its file is made, so it can refuse it.
    bool begin(const Head& head);
    bool write(std::span<const uint8_t> bytes);
    bool poll();

    /// The result of the request.
    bool finish();

    /// Always false. The first failure stands.
    bool fail(std::string error);

    bool begun() const { return begun_; }
    bool stopped() const { return stopped_; }

private:
    bool succeeding() const { return response_.status == kHttpOk; }
    bool keep(std::span<const uint8_t> bytes);
    bool keepErrorText(std::span<const uint8_t> bytes);
    bool report();

    const std::string& savePath_;
    HttpResponse& response_;
    const HttpProgress& progress_;
    DriveFile file_;
    bool begun_ = false;
    bool stopped_ = false;
    std::unique_ptr<BodyInflater> inflater_; // for an encoded body
    uint64_t total_ = 0;                     // as announced, in the bytes sent
    uint64_t sent_ = 0;                      // the bytes of the body as the server sent them
    uint64_t decoded_ = 0;                   // the bytes of the body once decoded
    uint64_t reported_ = 0;
    Clock::time_point reportTime_ = Clock::now();
};

/// Where a header's value is longer than this, it is not read.
inline constexpr size_t kMaxHeaderValueBytes = 255;

/// The length that the Content-Length headers give, 0 when there is none. Each value is digits
/// only, as many as fit 64 bits, or a list of such separated by commas; an empty, overlong or
/// differing value is unreadable, since a client may frame the body by any of them.
std::optional<uint64_t> parseContentLength(const std::vector<std::string>& values);

/// The header lines to send: a POST is JSON unless the caller's lines say otherwise, and every
/// request offers to take a compressed answer.
std::vector<std::string> requestHeaders(std::vector<std::string> lines, bool isPost);

} // namespace mrd
