#include "gallery/BodyInflater.h"

#define ZLIB_CONST
#include <zlib.h>

#include <array>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr int kWindowBits = 15;
constexpr int kGzipWindowBits = kWindowBits + 16;
constexpr size_t kPieceBytes = 256 << 10;

// "deflate" names a zlib stream, but some servers send the bare deflate data under that name.
bool isZlibHeader(uint8_t first, uint8_t second) {
    constexpr uint8_t kDeflateMethod = 8;
    constexpr unsigned kCheck = 31;
    return (first & 0x0f) == kDeflateMethod && ((unsigned(first) << 8) | second) % kCheck == 0;
}

} // namespace

struct BodyInflater::Stream {
    z_stream z{};
    std::array<uint8_t, kPieceBytes> out;
    ~Stream() { inflateEnd(&z); }
};

std::unique_ptr<BodyInflater> BodyInflater::make(std::string_view encoding, bool& known) {
    const std::string name = toLower(std::string(encoding));
    known = true;
    if (name.empty() || name == "identity") return nullptr;
    if (name == "gzip" || name == "x-gzip") {
        return std::unique_ptr<BodyInflater>(new BodyInflater(Format::Gzip));
    }
    if (name == "deflate")
        return std::unique_ptr<BodyInflater>(new BodyInflater(Format::Undecided));
    known = false;
    return nullptr;
}

BodyInflater::BodyInflater(Format format) : format_(format) {}

BodyInflater::~BodyInflater() = default;

bool BodyInflater::start(Format format) {
    format_ = format;
    stream_ = std::make_unique<Stream>();
    const int bits = format == Format::Gzip   ? kGzipWindowBits
                     : format == Format::Zlib ? kWindowBits
                                              : -kWindowBits;
    if (inflateInit2(&stream_->z, bits) == Z_OK) return true;
    stream_.reset();
    return false;
}

bool BodyInflater::inflate(std::span<const uint8_t> bytes, const Sink& sink, bool& damaged) {
    damaged = false;
    if (format_ == Format::Undecided) {
        if (bytes.empty()) return true;
        if (!haveFirstByte_) {
            firstByte_ = bytes[0];
            haveFirstByte_ = true;
            bytes = bytes.subspan(1);
            if (bytes.empty()) return true;
        }
        if (!start(isZlibHeader(firstByte_, bytes[0]) ? Format::Zlib : Format::RawDeflate) ||
            !inflate({&firstByte_, 1}, sink, damaged)) {
            damaged = !stream_ || damaged;
            return false;
        }
    } else if (!stream_ && !start(format_)) {
        damaged = true;
        return false;
    }

    z_stream& z = stream_->z;
    z.next_in = bytes.data();
    z.avail_in = uInt(bytes.size());
    // Until zlib has taken every byte and has no more to give: once it has taken the last of them,
    // it can still hold output that didn't fit the buffer, and the piece may be the body's last.
    for (bool full = false; z.avail_in > 0 || full;) {
        if (ended_) {
            // Gzip allows members one after another; any other stream has said all it holds.
            if (format_ != Format::Gzip || z.avail_in == 0) return true;
            if (inflateReset(&z) != Z_OK) return !(damaged = true);
            ended_ = false;
        }
        z.next_out = stream_->out.data();
        z.avail_out = uInt(stream_->out.size());
        const int result = ::inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            return !(damaged = true);
        }
        ended_ = result == Z_STREAM_END;
        full = z.avail_out == 0;
        const size_t made = stream_->out.size() - z.avail_out;
        if (made > 0 && !sink({stream_->out.data(), made})) return false;
        if (result == Z_BUF_ERROR && made == 0) break; // wants more input
    }
    return true;
}

} // namespace mrd
