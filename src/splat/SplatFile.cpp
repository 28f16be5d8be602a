/*
 * Settles on a format, from the caller or from the path, and hands the scene to one reader. A SOG
 * goes to its own loader by path and is thinned once it is whole in memory. PLY and .splat are
 * pulled through a ByteSource over an open file instead, and their readers are given the options.
 */
#include "splat/SplatFile.h"

#include <fstream>

#include "base/Files.h"
#include "base/Text.h"
#include "splat/DotSplat.h"
#include "splat/Ply.h"
#include "splat/Sog.h"

namespace mrd {
namespace {

// A scheme has at least two characters: "C://scenes" is a path.
bool isUrl(std::string_view lowerCase) {
    const size_t schemeEnd = lowerCase.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.");
    return schemeEnd != lowerCase.npos && schemeEnd > 1 &&
           lowerCase.substr(schemeEnd).starts_with("://");
}

} // namespace

SplatFormat splatFormatFromPath(std::string_view path) {
    std::string name = toLower(std::string(path));
    // Without this cut, a URL ending in "a.ply?v=2" would match no suffix and come out as Auto.
    if (isUrl(name)) name = name.substr(0, name.find_first_of("?#"));
    if (name.ends_with(".sog") || name.ends_with("meta.json")) return SplatFormat::Sog;
    if (name.ends_with(".ply")) return SplatFormat::Ply;
    if (name.ends_with(".splat")) return SplatFormat::Splat;
    return SplatFormat::Auto;
}

bool loadSplatFile(const std::string& path, SplatFormat format, const ImageDecoder& decoder,
                   const SplatReadOptions& options, SplatSet& out, uint32_t* totalInFile,
                   std::string* error) {
    if (format == SplatFormat::Auto) format = splatFormatFromPath(path);
    if (format == SplatFormat::Auto) return fail(error, "the headset can't read " + path);
    if (format == SplatFormat::Sog) {
        if (!loadSog(path, decoder, out, error)) return false;
        // Taken before thinTo(), which lowers `count`.
        if (totalInFile) *totalInFile = out.count;
        out.thinTo(options.maxSplats);
        return true;
    }

    std::ifstream file(toPath(path), std::ios::binary);
    if (!file) return fail(error, "can't open " + path);
    const std::optional<uint64_t> size = fileSize(path);
    if (!size) return fail(error, "can't read " + path);
    // At the end of the file this returns fewer bytes than were asked for. It holds `file` by
    // reference, so the source must not outlive this call.
    const auto read = [&file](std::span<uint8_t> into) {
        file.read(reinterpret_cast<char*>(into.data()), std::streamsize(into.size()));
        return size_t(file.gcount());
    };
    const ByteSource source{read, *size};
    return format == SplatFormat::Ply ? readPly(source, options, out, totalInFile, error)
                                      : readDotSplat(source, options, out, totalInFile, error);
}

} // namespace mrd
