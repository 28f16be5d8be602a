#include "scenes/Writers.h"

#include <stdexcept>

#include <webp/encode.h>

#include "base/Files.h"
#include "base/Owned.h"
#include "base/Text.h"
#include "scenes/Packing.h"
#include "splat/Bytes.h"
#include "splat/DotSplat.h"

namespace mrd::scenes {

std::string writeDotSplat(const SplatSet& set) {
    std::string file;
    for (size_t i = 0; i < set.count; ++i) {
        DotSplatRecord record;
        std::copy_n(&set.positions[3 * i], 3, record.position);
        std::copy_n(&set.scales[3 * i], 3, record.scale);
        for (size_t k = 0; k < 4; ++k) {
            record.colour[k] = uint8_t(quantise(set.colours[4 * i + k]));
            record.rotation[k] = uint8_t(quantise(rotationOf(set, i)[k] / 2 + 0.5));
        }
        appendLittle(file, record);
    }
    return file;
}

std::string writeWebp(const Image& image) {
    constexpr int kEffort = 1; // of 9: quick, yet with the transforms that real files use
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, kEffort) ||
        !WebPPictureInit(&picture)) {
        throw std::runtime_error("libwebp doesn't match its headers");
    }
    const Owned<WebPPicture*, ReleaseWith<WebPPictureFree>> owner(&picture);
    std::string file;
    config.exact = true;
    picture.use_argb = true;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.custom_ptr = &file;
    picture.writer = [](const uint8_t* bytes, size_t size, const WebPPicture* source) {
        *static_cast<std::string*>(source->custom_ptr) += asText({bytes, size});
        return 1;
    };
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), 4 * picture.width) ||
        !WebPEncode(&config, &picture)) {
        throw std::runtime_error(format("WebP encoding failed (%d)", picture.error_code));
    }
    return file;
}

bool saveScene(const SplatSet& set, const std::string& path, SogVersion version,
               std::string* error) {
    const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    const auto save = [&](const std::string& file, const std::string& content) {
        quest::makeDirectories(folder);
        return writeFile(file, content) || fail(error, "can't write " + file);
    };
    const std::string name = toLower(path);
    if (name.ends_with(".compressed.ply")) return save(path, writeCompressedPly(set));
    if (name.ends_with(".ply")) return save(path, writePly(set));
    if (name.ends_with(".splat")) return save(path, writeDotSplat(set));
    if (name.ends_with(".sog")) return save(path, writeZip(writeSog(set, version)));
    if (!name.ends_with("meta.json")) return fail(error, "no format ends like " + path);
    for (const auto& [file, content] : writeSog(set, version)) {
        if (!save(file == "meta.json" ? path : folder + file, content)) return false;
    }
    return true;
}

} // namespace mrd::scenes
