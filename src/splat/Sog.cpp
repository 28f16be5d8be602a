/*
 * Brings both forms of a SOG, a loose meta.json and a ZIP bundle, to loadSogMeta, giving each its
 * own way to read a picture by name. loadSogMeta parses the JSON, decodes the pictures and then
 * builds the splats from them.
 */
#include "splat/Sog.h"

#include "base/Files.h"
#include "base/Text.h"
#include "splat/Bytes.h"
#include "splat/SogDecode.h"
#include "splat/ZipArchive.h"

namespace mrd {

bool loadSog(const std::string& path, const ImageDecoder& decoder, SplatSet& out,
             std::string* error) {
    // Lower case only for the test, so "META.JSON" is loose too; the file is opened by its path as
    // given.
    const bool loose = toLower(path).ends_with(".json");
    LargeArray<uint8_t> bytes;
    if (!readFile(path, bytes, loose ? kMaxSogMetaBytes : kMaxSogBundleBytes)) {
        return failSog(error, "the file " + path + " can't be read");
    }
    if (!loose) return loadSogBundle(bytes, decoder, out, error);

    // Without a separator, npos + 1 wraps to 0 and the folder is empty; "a/b/meta.json" gives
    // "a/b/".
    const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    const auto readPicture = [&](const std::string& name, uint64_t maxBytes,
                                 std::vector<uint8_t>& picture) {
        return staysInFolder(name) && readFile(folder + name, picture, maxBytes);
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
    if (!archive.extract(*metaEntry, meta, error, kMaxSogMetaBytes)) return false;

    const auto readPicture = [&](const std::string& name, uint64_t maxBytes,
                                 std::vector<uint8_t>& picture) {
        const ZipEntry* entry = archive.find(name);
        // Several threads call this, so no error string is passed that they would share.
        return entry && archive.extract(*entry, picture, nullptr, maxBytes);
    };
    return loadSogMeta(asText(meta), readPicture, decoder, out, error);
}

bool loadSogMeta(std::string_view metaJson, const SogFileReader& readPicture,
                 const ImageDecoder& decoder, SplatSet& out, std::string* error) {
    JsonValue meta;
    std::string problem;
    if (!parseJson(metaJson, meta, &problem)) return failSog(error, "meta.json: " + problem);
    SogPictures pictures;
    // The order matters: decodeSog looks up its textures in the pictures that the first call
    // gathers.
    return decodeSogImages(meta, readPicture, decoder, pictures, error) &&
           decodeSog(meta, pictures, out, error);
}

} // namespace mrd
