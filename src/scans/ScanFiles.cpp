/*
 * Reads scan files whole or as a run of floats, reporting failure as false.
 */
#include "scans/ScanFiles.h"

#include <bit>

#include "base/Files.h"

namespace mrd::scan {
namespace {

constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

} // namespace

bool readFile(const std::string& path, std::string& out) {
    return mrd::readFile(path, out, kMaxFileBytes);
}

bool readFloats(const std::string& path, uint64_t count, std::vector<float>& out) {
    static_assert(std::endian::native == std::endian::little);

    InputFile file(path);
    // Dividing the size, rather than multiplying `count`, can't overflow for a huge count.
    if (!file.isOpen() || file.size() / sizeof(float) < count) return false;
    out.resize(count);
    const size_t bytes = count * sizeof(float);
    return file.read(0, out.data(), bytes) == bytes;
}

} // namespace mrd::scan
