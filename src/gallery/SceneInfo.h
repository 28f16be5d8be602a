#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Mat4.h"
#include "gallery/Placement.h"

namespace mrd {

enum class SceneKind : uint32_t { None = 0, Sog = 1, Lod = 2, Ply = 3, Splat = 4 };

/// What the download needs of the gallery's document for a scene.
struct SceneInfo {
    SceneKind kind = SceneKind::None;
    std::string url; ///< of the splat file, or of "lod-meta.json"
    std::string title;
    std::string reason; ///< with SceneKind::None, the formats that were found
    Mat4 model;         ///< of a single-file scene
    Placement placement;
    std::optional<Vec3> start; ///< in world space
};

/// Fails, leaving `out` as it was, only when the text is no JSON object. A document that names no
/// readable file gives SceneKind::None.
bool parseSceneInfo(std::string_view json, SceneInfo& out, std::string* error = nullptr);

} // namespace mrd
