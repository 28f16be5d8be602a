#include <zlib.h>

#include <algorithm>
#include <optional>

#include "Fuzzer.h"
#include "base/Text.h"
#include "gallery/HttpTransfer.h"
#include "splat/Bytes.h"

namespace mrd::fuzz {
namespace {

constexpr int kWindowBits = 15;
constexpr int kGzipWindowBits = kWindowBits + 16;
constexpr size_t kMaxDecodedBytes = 256 << 20; // what a body in memory may take

// An answer as a client hands it to the transfer: its Content-Encoding, after a "!" for an error
// answer, and its Content-Length lines, then a blank line and the body, which is handed on in
// pieces of the size that its last two bytes choose.
std::string answer(std::string_view encoding, std::string_view lengths, std::string_view body) {
    return std::string(encoding) + "\n" + std::string(lengths) + "\n\n" + std::string(body);
}

std::string sized(std::string_view encoding, std::string_view body) {
    return answer(encoding, std::to_string(body.size()), body);
}

// Any size from one byte to the whole body: a client hands on what it read, which for a body that
// compresses well can decode to more than the inflater's buffer at once.
size_t pieceSize(std::string_view body) {
    if (body.size() < 2) return std::max<size_t>(body.size(), 1);
    const size_t choice = size_t(uint8_t(body[body.size() - 2])) << 8 | uint8_t(body.back());
    return choice > 0 && choice < body.size() ? choice : body.size();
}

std::string compressed(std::string_view text, int windowBits, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The body decoded in one go, as zlib's own loop does it, when it is one whole stream and nothing
// more: however it was cut into pieces, the transfer must then take it, and as this. "deflate"
// names a zlib stream or bare deflate data, which the first two bytes tell apart.
std::optional<std::string> decodedAtOnce(std::string_view encoding, std::string_view body) {
    constexpr uint8_t kDeflateMethod = 8;
    constexpr unsigned kCheck = 31;
    const std::string name = toLower(std::string(encoding));
    int windowBits = kGzipWindowBits;
    if (name == "deflate" && body.size() >= 2) {
        const auto first = uint8_t(body[0]), second = uint8_t(body[1]);
        const bool zlib = (first & 0x0f) == kDeflateMethod && (first << 8 | second) % kCheck == 0;
        windowBits = zlib ? kWindowBits : -kWindowBits;
    } else if (name != "gzip" && name != "x-gzip") {
        return std::nullopt;
    }
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    std::string out;
    int result = Z_OK;
    while (result == Z_OK && out.size() < kMaxDecodedBytes) {
        const size_t before = out.size();
        out.resize(std::min(kMaxDecodedBytes, std::max<size_t>(before * 2, 1 << 20)));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = uInt(out.size() - before);
        result = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_in > 0) return std::nullopt;
    return out;
}

} // namespace

std::vector<std::string> seeds() {
    const std::string text = "a body that is long enough to be worth compressing, compressing";
    const std::string packed = compressed(text, kGzipWindowBits);
    // A run of zero bytes just longer than the inflater's buffer: zlib takes the last byte of it
    // before it has given all that it decodes to.
    const std::string zeros((256 << 10) + 100, '\0');
    return {answer("", std::to_string(text.size()), text),
            answer("gzip", std::to_string(packed.size()), packed),
            answer("gzip", "", packed + packed),
            answer("deflate", "3, 3\n3", "abc"),
            answer("identity", "10", "abc"),
            answer("!gzip", "", packed),
            sized("deflate", compressed(zeros, -kWindowBits)),
            sized("deflate", compressed(zeros, kWindowBits, 9)),
            answer("gzip", "0", "")};
}

void run(std::string_view input) {
    const size_t headEnd = input.find("\n\n");
    if (headEnd == std::string_view::npos) return;
    const std::vector<std::string_view> lines = split(input.substr(0, headEnd), '\n');
    std::string_view body = input.substr(headEnd + 2);
    const size_t piece = pieceSize(body);

    const std::string inMemory;
    const HttpProgress progress;
    HttpResponse response;
    HttpTransfer transfer(inMemory, response, progress, [](const std::string&) { return 0; });
    const bool isError = lines[0].starts_with('!');
    HttpTransfer::Head head{.status = isError ? kHttpNotFound : kHttpOk,
                            .contentEncoding = std::string(lines[0].substr(isError))};
    for (size_t i = 1; i < lines.size(); ++i) {
        head.contentLengths.emplace_back(lines[i]);
    }
    if (transfer.begin(head)) {
        for (size_t at = 0; at < body.size(); at += piece) {
            if (!transfer.write(asBytes(body.substr(at, piece)))) break;
        }
    }
    const bool whole = transfer.finish();
    assert(whole == response.error.empty());
    assert(whole ? response.status == head.status : response.status == 0);
    if (isError) {
        assert(whole == parseContentLength(head.contentLengths).has_value());
        assert(response.body.size() <= (64 << 10));
        return;
    }
    assert(response.body.size() <= (256 << 20));
    const std::optional<uint64_t> length = parseContentLength(head.contentLengths);
    if (whole) assert(length && body.size() >= *length);
    const std::string encoding = toLower(head.contentEncoding);
    if (whole && (encoding.empty() || encoding == "identity")) {
        assert(response.text() == body);
    }
    const bool complete = length && *length <= body.size();
    bool known = false;
    BodyInflater::make(head.contentEncoding, known);
    if (complete && known && body.empty()) assert(whole); // an empty body, whatever its encoding
    if (const std::optional<std::string> decoded = decodedAtOnce(head.contentEncoding, body);
        decoded && complete) {
        assert(whole && response.text() == *decoded);
    }
}

} // namespace mrd::fuzz
