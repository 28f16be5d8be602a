#include <zlib.h>

#include "Fuzzer.h"
#include "base/Text.h"
#include "gallery/HttpTransfer.h"
#include "splat/Bytes.h"

namespace mrd::fuzz {
namespace {

// An answer as a client hands it to the transfer: its Content-Encoding, after a "!" for an error
// answer, and its Content-Length lines, then a blank line and the body, which is handed on in
// pieces of the size that the last byte chooses.
std::string answer(std::string_view encoding, std::string_view lengths, std::string_view body) {
    return std::string(encoding) + "\n" + std::string(lengths) + "\n\n" + std::string(body);
}

std::string gzip(std::string_view text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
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

} // namespace

std::vector<std::string> seeds() {
    const std::string text = "a body that is long enough to be worth compressing, compressing";
    const std::string packed = gzip(text);
    return {answer("", std::to_string(text.size()), text),
            answer("gzip", std::to_string(packed.size()), packed),
            answer("gzip", "", packed + packed),
            answer("deflate", "3, 3\n3", "abc"),
            answer("identity", "10", "abc"),
            answer("!gzip", "", packed)};
}

void run(std::string_view input) {
    const size_t headEnd = input.find("\n\n");
    if (headEnd == std::string_view::npos) return;
    const std::vector<std::string_view> lines = split(input.substr(0, headEnd), '\n');
    std::string_view body = input.substr(headEnd + 2);
    const size_t piece = body.empty() ? 1 : 1 + uint8_t(body.back()) % 64;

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
}

} // namespace mrd::fuzz
