#pragma once

#include <map>
#include <string>

#include "splat/Image.h"
#include "splat/SplatSet.h"

// Writers of every format that the viewer reads. They take any set of finite values and positive
// scales, keep its order, and return a file's bytes.
namespace mrd::scenes {

/// File contents by name.
using Files = std::map<std::string, std::string>;

enum class SogVersion { V2 = 2, V3 = 3 };
enum class ZipMethod { Stored = 0, Deflated = 8 };

std::string writePly(const SplatSet& set);
std::string writeCompressedPly(const SplatSet& set);
std::string writeDotSplat(const SplatSet& set);

/// "meta.json" and its pictures; zipped, they are a ".sog". A palette that is too large for the
/// version is thinned.
Files writeSog(const SplatSet& set, SogVersion version);

std::string writeZip(const Files& files, ZipMethod method = ZipMethod::Stored);

/// Lossless, the colours of transparent pixels included.
std::string writeWebp(const Image& image);

/// Writes the format that the path ends in, and the folders that lead to it: ".compressed.ply",
/// ".ply", ".splat", ".sog", or "meta.json" with the pictures beside it.
bool saveScene(const SplatSet& set, const std::string& path, SogVersion version,
               std::string* error);

} // namespace mrd::scenes
