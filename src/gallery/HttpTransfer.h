#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "gallery/DriveFile.h"
#include "gallery/Http.h"

namespace mrd {

/// The half of a request that is the same on every platform: where the body goes, its limits,
/// progress and cancel, and the outcome. A client calls begin once and write for each piece of the
/// body, poll whenever it has waited, and then finish or fail. When a call returns false, it stops
/// the transfer and calls finish. A file is written through a DriveFile, with its bounds.
class HttpTransfer {
public:
    static constexpr char kUserAgent[] = "MeridelVR";
    static constexpr char kLeaseHeader[] = "X-Asset-Lease";
    static constexpr std::chrono::seconds kConnectTimeout{15};
    static constexpr std::chrono::seconds kSilenceTimeout{60};
    static constexpr std::chrono::milliseconds kPollInterval{100};
    static constexpr size_t kReadBufferBytes = DriveFile::kBufferBytes;

    /// The answer's status and the values of three of its headers, empty where absent.
    struct Head {
        int32_t status = 0;
        std::string contentLength;
        std::string contentEncoding;
        std::string lease;
    };

    /// Resets `response`. The first three must outlive the transfer.
    HttpTransfer(const std::string& savePath, HttpResponse& response, const HttpProgress& progress,
                 FreeSpace freeSpace);

    /// Fails the transfer unless `url` is an HTTPS address without control characters.
    bool checkUrl(const std::string& url);

    /// Fails the transfer when a 200 answer's length is not a decimal number below 2^64. The
    /// progress function is told of the answer before its file is made, so it can refuse it.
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
    bool keepErrorText(std::span<const uint8_t> bytes);
    bool report();

    const std::string& savePath_;
    HttpResponse& response_;
    const HttpProgress& progress_;
    DriveFile file_;
    bool begun_ = false;
    bool stopped_ = false;
    bool encoded_ = false; // the total then counts other bytes than those received
    uint64_t total_ = 0;
    uint64_t received_ = 0;
    uint64_t reported_ = 0;
    Clock::time_point reportTime_ = Clock::now();
};

/// The value of a Content-Length header: digits only, as many as fit 64 bits.
std::optional<uint64_t> parseContentLength(std::string_view text);

/// The header lines to send: a POST is JSON unless the caller's lines say otherwise.
std::vector<std::string> requestHeaders(std::vector<std::string> lines, bool isPost);

} // namespace mrd
