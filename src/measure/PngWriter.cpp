/*
 * Encodes RGBA pixels of 8 bits a channel as a PNG in memory, and separately turns premultiplied
 * colors into the straight ones that PNG expects. encodePng checks the sizes before compressRows
 * divides by the row length, then wraps the compressed rows in chunks. It doesn't convert alpha
 * itself, so premultiplied pixels have to go through unpremultiplyAlpha first.
 */
#include "measure/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace mrd {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgba = 6;
constexpr uint8_t kNoFilter = 0;
constexpr int kCompressionLevel = 6;
constexpr size_t kPixelBytes = 4;

// Keeps the data within a chunk's 31-bit length, and within zlib's 32-bit lengths on Windows.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

void appendBigEndian32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

void appendChunk(Bytes& file, std::string_view type, const Bytes& data) {
    appendBigEndian32(file, uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const size_t checked = file.size();
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    appendBigEndian32(file, uint32_t(crc32(0, &file[checked], uInt(file.size() - checked))));
}

Bytes header(uint32_t width, uint32_t height) {
    Bytes bytes;
    appendBigEndian32(bytes, width);
    appendBigEndian32(bytes, height);
    bytes.push_back(kBitDepth);
    bytes.push_back(kColorTypeRgba);
    bytes.resize(bytes.size() + 3); // the default compression, filter and interlace methods
    return bytes;
}

// Empty when zlib fails.
Bytes compressRows(std::span<const uint8_t> rgba, size_t rowBytes) {
    Bytes filtered;
    // Each row gets a filter byte in front: 2 by 2 pixels are 16 bytes in 2 rows, so 18.
    filtered.reserve(rgba.size() + rgba.size() / rowBytes);
    for (const uint8_t* row = rgba.data(); row < rgba.data() + rgba.size(); row += rowBytes) {
        filtered.push_back(kNoFilter);
        filtered.insert(filtered.end(), row, row + rowBytes);
    }

    // Starts as the worst case, and compress2 replaces it with the length really written.
    uLongf length = compressBound(uLong(filtered.size()));
    Bytes compressed(length);
    const int status = compress2(compressed.data(), &length, filtered.data(),
                                 uLong(filtered.size()), kCompressionLevel);
    compressed.resize(status == Z_OK ? length : 0);
    return compressed;
}

} // namespace

Bytes encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    const uint64_t pixels = uint64_t(width) * height;
    // An empty result means refusal. The product is 64-bit, so large sides can't wrap around to
    // pass the limit.
    if (pixels == 0 || pixels > kMaxPixels || rgba.size() != pixels * kPixelBytes) return {};
    const Bytes data = compressRows(rgba, width * kPixelBytes);
    if (data.empty()) return {};

    Bytes file(std::begin(kSignature), std::end(kSignature));
    appendChunk(file, "IHDR", header(width, height));
    appendChunk(file, "IDAT", data);
    appendChunk(file, "IEND", {});
    return file;
}

} // namespace mrd

namespace quest {

void unpremultiplyAlpha(std::span<uint8_t> rgba) {
    for (size_t i = 0; i + mrd::kPixelBytes <= rgba.size(); i += mrd::kPixelBytes) {
        uint8_t* const pixel = &rgba[i];
        const unsigned alpha = pixel[3];
        // Zero alpha would divide by zero, and full alpha changes nothing.
        if (alpha == 0 || alpha == 255) continue;
        for (int channel = 0; channel < 3; ++channel) {
            // Half of alpha is added to round to nearest: 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. A channel above its alpha would exceed 255, hence the cap.
            pixel[channel] = uint8_t(std::min((pixel[channel] * 255u + alpha / 2) / alpha, 255u));
        }
    }
}

} // namespace quest
