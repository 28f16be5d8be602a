/*
 * Turns the gallery's JSON document for a scene into a SceneInfo: title, placement, start position
 * and the one file to download. Several keys can hold the same fact, so the helpers take them in
 * order of preference and the first usable one wins. The placement is read first and gives the
 * model matrix; the file is chosen last, or a reason is recorded when no format fits.
 */
#include "gallery/SceneInfo.h"

#include <initializer_list>
#include <set>
#include <tuple>

#include "base/Text.h"
#include "gallery/AssetUrl.h"
#include "splat/Json.h"
#include "splat/SplatFile.h"

namespace mrd {
namespace {

using Keys = std::initializer_list<std::string_view>;

bool isObject(const JsonValue* value) {
    return value && value->type == JsonValue::Object;
}

std::string firstText(const JsonValue& object, Keys keys) {
    for (const std::string_view key : keys) {
        if (std::string text = jsonString(object.find(key)); !text.empty()) return text;
    }
    return {};
}

// An object under an earlier key ends the search even if it has no coordinates, since it reads as
// zeros.
Vec3 firstVector(const JsonValue& object, Keys keys) {
    for (const std::string_view key : keys) {
        if (const std::optional<Vec3> vector = readPlacementVec3(object.find(key))) return *vector;
    }
    return {};
}

std::string formatName(std::string_view path) {
    // Tested before the last dot is looked for, which would give just "ply". The match is
    // case-sensitive; chooseFile passes lower-cased paths.
    if (path.ends_with(".compressed.ply")) return "compressed PLY";
    const size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? "an unknown format" : std::string(path.substr(dot + 1));
}

std::string describeFormats(Keys paths) {
    // The set sorts the names and drops repeats, so two files of one format are named once.
    std::set<std::string> names;
    for (const std::string_view path : paths) {
        // A token has dots of its own, and would pass for an extension.
        if (!path.empty()) names.insert(formatName(withoutTokens(path)));
    }
    if (names.empty()) return "no splat file";
    std::string list;
    for (const std::string& name : names) {
        // Comparing addresses finds the first element, the one that takes no comma before it.
        list += (&name == &*names.begin() ? "" : ", ") + name;
    }
    return list;
}

void chooseFile(const JsonValue& root, SceneInfo& info) {
    const std::string lodMeta = firstText(root, {"lodMetaUrl"});
    const std::string sog = firstText(root, {"sogModelUrl", "sogUrl"});
    const std::string loaded = firstText(root, {"loadedModelUrl", "splatUrl"});
    const std::string compressed = firstText(root, {"compressedPlyUrl"});
    const std::string loadedPath = toLower(urlPathDecoded(loaded));
    const std::string compressedPath = toLower(urlPathDecoded(compressed));

    // The first row that is offered wins, so the order is the preference: a "sogUrl" beats a
    // "splatUrl" that ends in ".ply". The first two rows trust their key alone, while the others
    // need a fitting path. The rows refer to the strings above, which must outlive them.
    const std::tuple<bool, SceneKind, const std::string&> byPreference[] = {
        {!lodMeta.empty(), SceneKind::Lod, lodMeta},
        {!sog.empty(), SceneKind::Sog, sog},
        {loadedPath.ends_with("lod-meta.json"), SceneKind::Lod, loaded},
        {loadedPath.ends_with(".sog"), SceneKind::Sog, loaded},
        {splatFormatFromPath(compressedPath) == SplatFormat::Ply, SceneKind::Ply, compressed},
        {splatFormatFromPath(loadedPath) == SplatFormat::Ply, SceneKind::Ply, loaded},
        {splatFormatFromPath(loadedPath) == SplatFormat::Splat, SceneKind::Splat, loaded},
    };
    for (const auto& [offered, kind, url] : byPreference) {
        if (!offered) continue;
        info.kind = kind;
        // The address goes out as the document gave it; the decoded, lower-cased paths serve only
        // to tell the format.
        info.url = url;
        return;
    }
    info.reason = describeFormats({loadedPath, compressedPath});
}

Vec3 readScale(const JsonValue& root) {
    const JsonValue* scale = root.find("scale");
    // The dereference relies on readPlacementVec3 giving a vector for any object.
    if (isObject(scale)) return *readPlacementVec3(scale);
    const float factor = jsonFloat(scale).value_or(jsonFloat(root.find("splatScale")).value_or(1));
    return {factor, factor, factor};
}

Placement readPlacement(const JsonValue& root) {
    return {
        .position = firstVector(root, {"splatPosition", "position", "cameraPosition"}),
        .rotation = firstVector(root, {"splatRotation", "rotation", "cameraRotation"}),
        .scale = readScale(root),
        .invertX = jsonBool(root.find("invertXScale")).value_or(false),
        .invertY = jsonBool(root.find("invertYScale")).value_or(false),
    };
}

std::optional<Vec3> waypointPosition(const JsonValue& waypoint) {
    const JsonValue* position = waypoint.find("position");
    // A "position" of either type decides alone: if it is an array that is too short, the
    // waypoint's own x, y and z aren't tried.
    if (isObject(position) || (position && position->type == JsonValue::Array)) {
        return readPlacementVec3(position);
    }
    // Without this test a waypoint object with no coordinates would read as the origin, and
    // readStart wouldn't go on to the orbit camera.
    const bool isPoint = waypoint.find("x") || waypoint.find("y") || waypoint.find("z");
    return isPoint ? readPlacementVec3(&waypoint) : std::nullopt;
}

// Waypoints are recorded with +Z ahead, the orbit camera in world space.
std::optional<Vec3> readStart(const JsonValue& root) {
    if (const auto waypoints = jsonItems(root.find("waypoints")); !waypoints.empty()) {
        // Only the first waypoint counts. Z changes sign to get from +Z ahead to world space, as
        // the position does in sceneModelMatrix.
        if (const auto p = waypointPosition(waypoints.front())) return Vec3{p->x, p->y, -p->z};
    }
    return readPlacementVec3(jsonMember(root.find("orbitCameraSettings"), "cameraPosition"));
}

} // namespace

bool parseSceneInfo(std::string_view json, SceneInfo& out, std::string* error) {
    JsonValue document;
    if (std::string why; !parseJson(json, document, &why)) return fail(error, "scene JSON: " + why);
    if (!isObject(&document)) return fail(error, "scene JSON is not an object");
    const JsonValue* data = document.find("data");
    const JsonValue& root = isObject(data) ? *data : document;

    // Both failures return before this, which keeps `out` intact for them. The assignment also
    // resets kind, url and reason, so chooseFile can leave SceneKind::None standing.
    out = {.title = firstText(root, {"sceneTitle", "name"}),
           .placement = readPlacement(root),
           .start = readStart(root)};
    // "meta" is looked up in the whole document, beside "data" and not inside it.
    if (out.title.empty()) out.title = jsonString(jsonMember(document.find("meta"), "name"));
    out.model = sceneModelMatrix(out.placement);
    chooseFile(root, out);
    return true;
}

} // namespace mrd
