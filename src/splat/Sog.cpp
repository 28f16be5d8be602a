#include "splat/Sog.h"

#include "base/Files.h"
#include "base/Text.h"
#include "splat/Bytes.h"
#include "splat/SogDecode.h"
#include "splat/ZipArchive.h"

namespace mrd {
namespace {

// Pictures are compressed already, so no file of a real bundle is much larger than the bundle.
// One of a few megabytes that inflates to gigabytes is refused.
uint64_t maxEntryBytes(std::span<const uint8_t> bundle) {
    constexpr uint64_t kAllowance = 64 << 20, kRatio = 4;
    return kAllowance + kRatio * bundle.size();
}

} // namespace

bool loadSog(const std::string& path, const ImageDecoder& decoder, SplatSet& out,
             std::string* error) {
    LargeArray<uint8_t> bytes;
    if (!readFile(path, bytes, kMaxSogBundleBytes)) return failSog(error, "cannot read " + path);
    if (!toLower(path).ends_with(".json")) return loadSogBundle(bytes, decoder, out, error);

    const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    const auto readPicture = [&](const std::string& name, std::vector<uint8_t>& picture) {
        return staysInFolder(name) && readFile(folder + name, picture, kMaxPictureFileBytes);
    };
    return loadSogMeta(asText(bytes), readPicture, decoder, out, error);
}

bool loadSogBundle(std::span<const uint8_t> bundle, const ImageDecoder& decoder, SplatSet& out,
                   std::string* error) {
    ZipArchive archive;
    if (!archive.open(bundle, error)) return false;
    const ZipEntry* metaEntry = archive.find("meta.json");
    if (!metaEntry) return failSog(error, "bundle has no meta.json");
    std::vector<uint8_t> meta;
    if (!archive.extract(*metaEntry, meta, error, maxEntryBytes(bundle))) return false;

    const auto readPicture = [&](const std::string& name, std::vector<uint8_t>& picture) {
        const ZipEntry* entry = archive.find(name);
        return entry && archive.extract(*entry, picture, nullptr, maxEntryBytes(bundle));
    };
    return loadSogMeta(asText(meta), readPicture, decoder, out, error);
}

bool loadSogMeta(std::string_view metaJson, const SogFileReader& readPicture,
                 const ImageDecoder& decoder, SplatSet& out, std::string* error) {
    JsonValue meta;
    std::string problem;
    if (!parseJson(metaJson, meta, &problem)) return failSog(error, "meta.json: " + problem);
    SogPictures pictures;
    return decodeSogImages(meta, readPicture, decoder, pictures, error) &&
           decodeSog(meta, pictures, out, error);
}

} // namespace mrd
