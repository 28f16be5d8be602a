#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "splat/Image.h"
#include "splat/SplatSet.h"

// SOG, versions 2 and 3: a "meta.json" of ranges and codebooks, and pictures that hold the
// quantised splats, one a pixel. Errors start with "SOG: ", or with "ZIP: " for a broken bundle.
// After a failure `out` is to be discarded.
namespace mrd {

/// Reads a picture by the name that "meta.json" gives it, which may be any text at all, and fails
/// without reading it when it has more than `maxBytes`. It is called from several threads at once.
using SogFileReader =
    std::function<bool(const std::string& name, uint64_t maxBytes, std::vector<uint8_t>& bytes)>;

/// A bundle of 32 million splats, the most that a SOG may hold, stays well below this.
inline constexpr uint64_t kMaxSogBundleBytes = uint64_t{2} << 30;

/// A "meta.json" is ranges and codebooks of a few hundred numbers each, and parsed takes many
/// times its size.
inline constexpr uint64_t kMaxSogMetaBytes = uint64_t{1} << 20;

/// A path that ends in ".json" is a "meta.json" beside its pictures; any other is a ZIP bundle.
bool loadSog(const std::string& path, const ImageDecoder& decoder, SplatSet& out,
             std::string* error);

bool loadSogBundle(std::span<const uint8_t> bundle, const ImageDecoder& decoder, SplatSet& out,
                   std::string* error);

bool loadSogMeta(std::string_view metaJson, const SogFileReader& readPicture,
                 const ImageDecoder& decoder, SplatSet& out, std::string* error);

} // namespace mrd
