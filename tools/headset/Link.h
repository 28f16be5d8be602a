#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace headset {

/// The loopback connection to the driver, open for the life of the process.
class Link {
public:
    /// Connects to the port that MERIDEL_HEADSET_PORT names.
    bool connect();
    bool connected() const { return socket_.has_value(); }

    /// Both end the process once the driver has gone: nobody else would ever stop it.
    void send(std::string_view bytes);
    std::string readLine();

private:
    std::optional<uintptr_t> socket_;
    std::string received_;
};

} // namespace headset
