#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace mrd {

/// Undoes the Content-Encoding of a body as its pieces arrive. Both clients hand the body on as
/// the server sent it, so that one rule, here, judges whether a compressed stream reached its end:
/// framing that is whole can still carry a stream that was cut.
class BodyInflater {
public:
    /// Told each decoded piece; returns false to stop.
    using Sink = std::function<bool(std::span<const uint8_t> piece)>;

    /// Null for an encoding that needs no decoding ("" or "identity"); throws nothing. `known` is
    /// set false for an encoding that this client never offers to take.
    static std::unique_ptr<BodyInflater> make(std::string_view encoding, bool& known);

    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    /// False when the data is damaged or `sink` refused a piece; `damaged` says which.
    bool inflate(std::span<const uint8_t> bytes, const Sink& sink, bool& damaged);

    /// Whether the compressed stream has ended, as a whole body's does.
    bool ended() const { return ended_; }

private:
    enum class Format { Gzip, Zlib, RawDeflate, Undecided };
    struct Stream;

    explicit BodyInflater(Format format);
    bool start(Format format);

    Format format_;
    std::unique_ptr<Stream> stream_;
    uint8_t firstByte_ = 0;
    bool haveFirstByte_ = false;
    bool ended_ = false;
};

} // namespace mrd
