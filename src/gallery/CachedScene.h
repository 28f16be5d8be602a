#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mat4.h"
#include "gallery/SceneInfo.h"
#include "splat/Lod.h"

// "scene.txt" describes the download folder in "key=value" lines. It is written last, so a folder
// that has one is complete.
namespace mrd {

struct CachedFile {
    std::string path;               ///< relative to the folder
    std::vector<SplatRange> ranges; ///< the splats to keep; empty for all

    bool operator==(const CachedFile&) const = default;
};

struct CachedScene {
    SceneKind kind = SceneKind::None;
    std::string title;
    Mat4 model;
    std::optional<Vec3> start;
    std::vector<CachedFile> files;
    std::string detail;
    std::vector<LodLeaf> leaves; ///< when levels were chosen per leaf

    bool operator==(const CachedScene&) const = default;
};

/// "sog", "lod", "ply" or "splat": the kind in "scene.txt", and a single file's extension.
std::string_view sceneKindName(SceneKind kind);

/// The folder of a chunk file within the download folder, and the index back from a path in it.
std::string chunkFolder(uint32_t index);
std::optional<uint32_t> chunkIndexOfPath(std::string_view path);

/// Numbers read back bit for bit; line breaks in texts become blanks.
std::string formatSceneTxt(const CachedScene& scene);
std::string sceneTxtPath(const std::string& folder);

/// On success there is a kind and at least one file, and no path leads out of the folder. Discard
/// `out` on failure.
bool parseSceneTxt(std::string_view text, CachedScene& out, std::string* error = nullptr);
bool readSceneTxt(const std::string& folder, CachedScene& out, std::string* error = nullptr);

} // namespace mrd
