// An input is a "meta.json", a zero byte and the bytes that every picture is made from. ZIP's
// checksums and WebP's entropy coding would stop nearly every mutation short of the SOG reader, so
// a picture here is raw, and has the size that its name gives: "192x1".

#include <cstdio>
#include <optional>

#include "CheckSet.h"
#include "Fuzzer.h"
#include "base/Text.h"
#include "splat/Bytes.h"
#include "splat/Sog.h"

namespace mrd::fuzz {
namespace {

constexpr uint64_t kMaxPixels = 1 << 13;

std::string seed(int version, uint32_t bands) {
    const std::string meta = format(
        R"({"version":%d,"count":5,"means":{"mins":[-1,0,1],"maxs":[1,0,2],"files":["3x2","2x3"]},)"
        R"("scales":{"codebook":[-3,-2],"files":["5x1"]},"quats":{"files":["3x2"]},)"
        R"("sh0":{"codebook":[-1,null,1],"files":["1x5"]},)"
        R"("shN":{"bands":%u,"count":70,"codebook":[0,1],"files":["%ux1","3x2"]}})",
        version, bands, 64 * shCoefficients(bands));
    return meta + std::string("\0\1\0\2\xFD\0\1\x80\xFF", 9);
}

struct Measures {
    unsigned width = 0, height = 0;
};

Measures measuresOf(std::string_view name) {
    Measures measures;
    std::sscanf(std::string(name).c_str(), "%5ux%5u", &measures.width, &measures.height);
    return measures;
}

// As the platforms' decoders do, the limit that the reader gives is held before allocating.
bool decodeRaw(std::string_view name, std::string_view fill, Image& out, std::string* error,
               uint64_t maxPixels) {
    const auto [width, height] = measuresOf(name);
    if (uint64_t(width) * height > kMaxPixels) return fail(error, "too large");
    if (!allocateImage(width, height, out, error, maxPixels)) return false;
    for (size_t i = 0; i < out.pixels.size() && !fill.empty(); ++i) {
        out.pixels[i] = uint8_t(fill[i % fill.size()]);
    }
    if (name.ends_with("-")) out.pixels.pop_back();
    return true;
}

} // namespace

std::vector<std::string> seeds() {
    return {seed(2, 1), seed(3, 1), seed(3, kMaxShBands)};
}

void run(std::string_view input) {
    const std::string_view meta = input.substr(0, input.find('\0'));
    const std::string_view fill = input.substr(std::min(meta.size() + 1, input.size()));
    const auto readPicture = [](const std::string& name, uint64_t maxBytes,
                                std::vector<uint8_t>& bytes) {
        if (name.empty() || name.size() > maxBytes) return false;
        bytes.assign(name.begin(), name.end());
        return true;
    };
    const auto decode = [&](const uint8_t* bytes, size_t size, Image& out, std::string* error,
                            uint64_t maxPixels) {
        return decodeRaw(asText({bytes, size}), fill, out, error, maxPixels);
    };
    // A decode holds its picture, and the reader budgets by it.
    const auto peakBytes = [](const uint8_t* bytes, size_t size) -> std::optional<uint64_t> {
        const auto [width, height] = measuresOf(asText({bytes, size}));
        if (width == 0 || height == 0) return std::nullopt;
        return uint64_t(width) * height * kPixelBytes;
    };
    const ImageDecoder decoder(decode, peakBytes);
    SplatSet set;
    std::string error;
    if (loadSogMeta(meta, readPicture, decoder, set, &error)) {
        checkSet(std::move(set));
    } else {
        assert(error.starts_with("SOG: "));
    }
}

} // namespace mrd::fuzz
