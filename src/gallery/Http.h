#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mrd {

inline constexpr int32_t kHttpOk = 200;
inline constexpr int32_t kHttpUnauthorized = 401;
inline constexpr int32_t kHttpForbidden = 403;
inline constexpr int32_t kHttpNotFound = 404;

inline constexpr char kJsonContentType[] = "Content-Type: application/json";
inline constexpr char kAnswerTooLarge[] = "the answer is too large";

/// The most that one file may take: a scene of 32 million splats in any format stays below it,
/// and no reader can use more.
inline constexpr uint64_t kMaxFileBytes = uint64_t{8} << 30;
inline constexpr char kFileTooLarge[] = "the file is too large";

/// What a file must leave free on its drive, which by default is the system's.
inline constexpr uint64_t kMinFreeDriveBytes = uint64_t{2} << 30;
inline constexpr char kDriveNearlyFull[] = "the drive is nearly full";

struct HttpResponse {
    int32_t status = 0;        ///< 0 when no answer was read to its end
    std::vector<uint8_t> body; ///< empty when it went to a file
    std::string lease;         ///< the "X-Asset-Lease" header
    std::string error;         ///< why the request returned false
    bool roomUnknown = false;  ///< its file was written without knowing the room on the drive

    std::string_view text() const {
        return {reinterpret_cast<const char*>(body.data()), body.size()};
    }
};

/// Told the bytes of a 200 answer's body received so far and the total announced (0 for none),
/// both as the server sent them, and what they have decoded to: a compressed body's progress is
/// the first against the second, while the room it takes, and so any bound on it, is the third.
/// Returns false to cancel. It is called on the requesting thread: when a 200 answer begins,
/// before any of its body is kept or its file is made, so that an announced size can be refused;
/// after every 512 KiB decoded, at the end of the body, and about ten times a second while the
/// request waits, with zeros until a 200 answer has begun. So a cancel is prompt even when the
/// server says nothing or stalls in mid-body.
using HttpProgress = std::function<bool(uint64_t received, uint64_t total, uint64_t decoded)>;

/// A blocking HTTPS client that several threads may use at once.
class Http {
public:
    virtual ~Http() = default;

    /// GETs `url`, or POSTs `body` when there is one. `headers` are whole lines without line ends.
    /// The body of a 200 answer goes to the file `savePath` unless that is empty; a failure leaves
    /// the partial file to the caller. A file may take kMaxFileBytes and must leave its drive
    /// kMinFreeDriveBytes; in memory a body may take 256 MiB, and of any other answer only the
    /// first 64 KiB are read. An answer fails whose Content-Length headers are not one decimal
    /// number below 2^64, whose body ends before that length or before its compressed stream
    /// does, or whose transfer broke off. True when an answer of any status was read.
    virtual bool request(const std::string& url, const std::vector<std::string>& headers,
                         const std::string* body, const std::string& savePath,
                         HttpResponse& response, const HttpProgress& progress) = 0;
};

} // namespace mrd
