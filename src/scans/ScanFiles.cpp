#include "scans/ScanFiles.h"

#include <bit>
#include <fstream>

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

    const std::optional<uint64_t> size = fileSize(path);
    if (!size || *size / sizeof(float) < count) return false;
    std::ifstream file(toPath(path), std::ios::binary);
    if (!file) return false;
    out.resize(count);
    return bool(
        file.read(reinterpret_cast<char*>(out.data()), std::streamsize(count * sizeof(float))));
}

} // namespace mrd::scan
