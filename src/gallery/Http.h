#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mrd {

struct HttpResponse {
    int32_t status = 0;        ///< 0 when no answer was read to its end
    std::vector<uint8_t> body; ///< empty when it went to a file
    std::string lease;         ///< the "X-Asset-Lease" header
    std::string error;         ///< why the request returned false
};

/// Told the bytes received so far and the total announced (0 for none); returns false to cancel.
using HttpProgress = std::function<bool(uint64_t received, uint64_t total)>;

/// A blocking HTTPS client that several threads may use at once.
class Http {
public:
    virtual ~Http() = default;

    /// GETs `url`, or POSTs `body` when there is one. `headers` are whole lines without line ends.
    /// The body of a 200 answer goes to the file `savePath` unless that is empty. True when an
    /// answer of any status was read to its end.
    virtual bool request(const std::string& url, const std::vector<std::string>& headers,
                         const std::string* body, const std::string& savePath,
                         HttpResponse& response, const HttpProgress& progress) = 0;
};

} // namespace mrd
