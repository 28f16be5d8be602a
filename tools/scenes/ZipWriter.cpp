#include <stdexcept>

#include <zlib.h>

#include "scenes/Packing.h"
#include "scenes/Writers.h"
#include "splat/Bytes.h"

namespace mrd::scenes {
namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kDirectorySignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kFirstDate = 0x21; // 1 January 1980
constexpr uint16_t kNone = 0;

template <class... Fields>
std::string record(Fields... fields) {
    std::string bytes;
    (appendLittle(bytes, fields), ...);
    return bytes;
}

// A zlib stream is a raw one between a header and a checksum.
std::string deflateRaw(const std::string& content) {
    constexpr size_t kHeaderBytes = 2, kChecksumBytes = 4;
    uLongf size = compressBound(uLong(content.size()));
    std::string stream(size, 0);
    if (compress(reinterpret_cast<Bytef*>(stream.data()), &size, asBytes(content).data(),
                 uLong(content.size())) != Z_OK) {
        throw std::runtime_error("deflating failed");
    }
    return stream.substr(kHeaderBytes, size - kHeaderBytes - kChecksumBytes);
}

} // namespace

std::string writeZip(const Files& files, ZipMethod method) {
    std::string archive, directory;
    for (const auto& [name, content] : files) {
        const std::string data = method == ZipMethod::Deflated ? deflateRaw(content) : content;
        const auto crc = uint32_t(crc32(0, asBytes(content).data(), uInt(content.size())));
        const std::string description =
            record(kVersion, kNone, uint16_t(method), kNone, kFirstDate, crc, uint32_t(data.size()),
                   uint32_t(content.size()), uint16_t(name.size()), kNone);
        directory += record(kDirectorySignature, kVersion) + description +
                     record(kNone, kNone, kNone, uint32_t(kNone), uint32_t(archive.size())) + name;
        archive += record(kLocalSignature) + description + name + data;
    }
    const auto entries = uint16_t(files.size());
    return archive + directory +
           record(kEndSignature, kNone, kNone, entries, entries, uint32_t(directory.size()),
                  uint32_t(archive.size()), kNone);
}

} // namespace mrd::scenes
