/*
 * Turns the JSON text of a scene into a SceneDescription. The text is parsed into a tree of
 * values, which the readers look at through Fields. A reader for one kind of entry returns nothing
 * for an entry it can't use, and readList gathers the rest up to a bound. Bounds on what several
 * owners hold together are applied afterwards, once the owners' own list has been cut. The result
 * is built apart and handed to the caller as the last step.
 */
#include "content/SceneDocument.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/Job.h"
#include "content/DocumentEntries.h"

namespace mrd {
namespace {

/// Of a stop or a view: a vector, or else loose coordinates.
std::optional<Vec3> readWaypointPosition(Fields item) {
    // The vector wins over loose coordinates. Of those, one is enough and the missing ones count
    // as 0, so a lone y of 2 is read as (0, 2, 0) before the change of frame. With none at all
    // there is no position, which a stop and a view treat differently.
    if (const auto position = item.point("position")) return position;
    if (!item.find("x") && !item.find("y") && !item.find("z")) return std::nullopt;
    const auto axis = [&](const char* key) { return toCoordinate(item.number(key, 0)); };
    return toViewerFrame({axis("x"), axis("y"), axis("z")});
}

ViewPose readViewPose(Fields item, Vec3 position) {
    // The quaternion is of any length, so this may overflow.
    const Vec3 forward = rotate(readSceneRotation(item.find("rotation")), kForward);
    // An infinite or NaN length can't be normalized into a direction, so it is caught before
    // normalizeOr and replaced by kForward.
    return {.position = position,
            .forward = std::isfinite(length(forward)) ? normalizeOr(forward, kForward) : kForward,
            .fovDegrees = readFov(item.find("fov"))};
}

/// A stop's sounds and text.
void readInteractions(Fields item, Waypoint& stop) {
    // Empty until the first info interaction that has data. That one settles the search even if
    // its text is empty; later ones are ignored, while sounds go on being gathered.
    std::optional<std::string> info;
    for (const JsonValue& value : item.items("interactions")) {
        const Fields interaction(&value);
        const Fields data = interaction.object("data");
        const std::string type = interaction.text("type");
        if (type == "audio" && !data.text("url").empty()) {
            stop.audio.push_back(parseWaypointAudio(data));
        } else if (type == "info" && !info && interaction.find("data")) {
            info = data.textOrHtml("text", "textHtml");
        }
    }
    // An empty text counts as none, so the stop's own fields step in. From here on `info` holds a
    // value, which the next line relies on.
    if (!info || info->empty()) info = item.firstText({"info", "description"});
    stop.text = limitText(std::move(*info), kMaxProseBytes);
}

void readCurve(Fields curve, Waypoint& stop) {
    // The flags filled from these keep a missing handle apart from one that is given as zero.
    const auto out = curve.point("handleOut"), inNext = curve.point("handleInNext");
    stop.bezier = curve.text("mode") == "bezier";
    stop.hasHandleOut = out.has_value();
    stop.handleOut = out.value_or(Vec3{});
    stop.hasHandleInNext = inNext.has_value();
    stop.handleInNext = inNext.value_or(Vec3{});
}

// Never rejects an entry: a stop without a position stands at the origin. The optional is there to
// suit readList.
std::optional<Waypoint> readStop(Fields item) {
    Waypoint stop;
    stop.id = item.text("id");
    stop.name = limitText(item.firstText({"name", "title"}), kMaxNameBytes);
    stop.pose = readViewPose(item, readWaypointPosition(item).value_or(Vec3{}));
    // Passing the field's own initial value as the fallback keeps the defaults in one place, the
    // struct.
    stop.triggerDistance = item.number("triggerDistance", stop.triggerDistance);
    stop.hideInMenu = item.flag("hideInMenu", false);
    stop.skipOnNextPrev = item.flag("skipOnNextPrev", false);
    stop.hideNameInViewer = item.flag("hideNameInViewer", false);
    stop.durationMs = item.positive("duration", stop.durationMs);
    readInteractions(item, stop);
    readCurve(item.object("curveOut"), stop);
    return stop;
}

std::optional<SceneView> readView(Fields item) {
    constexpr float kLeastOrbitRadius = 1e-4f;

    const auto position = readWaypointPosition(item);
    // Unlike a stop, a view without a position is dropped. So is one without an id, since
    // resolveTarget finds views by id.
    if (!position || item.text("id").empty()) return std::nullopt;

    SceneView view{.id = item.text("id"),
                   .name = limitText(item.text("name"), kMaxNameBytes),
                   .pose = readViewPose(item, *position),
                   .showInMenu = item.flag("showInMenu", false)};
    const auto target = item.point("orbitTarget");
    // Outside first-person mode, the orbit target overrides the rotation: seen from (0, 0, 0), a
    // target at (0, 0, -4) gives the forward (0, 0, -1). The rotation's forward is the fallback
    // for a target that all but coincides with the position.
    if (target && item.text("cameraMode") != "first-person") {
        view.pose.forward = normalizeOr(*target - *position, view.pose.forward, kLeastOrbitRadius);
    }
    return view;
}

std::optional<AudioEmitter> readEmitter(Fields item) {
    if (!item.flag("enabled", true) || item.text("url").empty()) return std::nullopt;
    return parseAudioEmitter(item);
}

std::optional<Portal> readPortal(Fields item) {
    // Upholds the rule that a portal's targetSceneId is never empty.
    if (item.text("targetSceneId").empty()) return std::nullopt;
    return parsePortal(item);
}

/// Appends what `read` makes of each object of a list, while `out` holds fewer than `most`.
/// Returns how many entries it left out for that.
template <class Entry, class Reader>
size_t readList(std::span<const JsonValue> items, const Reader& read, std::vector<Entry>& out,
                size_t most) {
    size_t leftOut = 0;
    for (const JsonValue& item : items) {
        if (item.type != JsonValue::Object) continue;
        // The entry is read before the bound is looked at, so unusable entries neither take a
        // place nor count as left out. With `most` at 2 and five objects of which one is unusable,
        // two are kept and the result is 2.
        std::optional<Entry> entry = read(Fields(&item));
        if (!entry) continue;
        if (out.size() < most) {
            out.push_back(std::move(*entry));
        } else {
            ++leftOut;
        }
    }
    return leftOut;
}

/// Keeps as many of the first entries as there is `room` for, and takes them from it. Returns how
/// many it left out.
template <class Entry>
size_t keepWithin(std::vector<Entry>& entries, size_t& room) {
    // With 5 entries and room for 3, the first 3 stay, 2 are reported and `room` drops to 0, so
    // the next owner that shares it keeps none.
    const size_t kept = std::min(entries.size(), room);
    const size_t leftOut = entries.size() - kept;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    room -= kept;
    return leftOut;
}

/// Bounds the entries that all owners hold together, keeping the first in the document.
template <class Owner, class Entry>
size_t keepWithin(std::vector<Owner>& owners, std::vector<Entry> Owner::*entries, size_t room) {
    // `room` is this function's own copy, run down from owner to owner. Owners with 3 and 4
    // entries and a room of 5 keep 3 and 2, and the result is 2.
    size_t leftOut = 0;
    for (Owner& owner : owners) {
        leftOut += keepWithin(owner.*entries, room);
    }
    return leftOut;
}

/// Bounds the trigger groups of all hotspots together, as keepWithin does, and notes in each
/// hotspot what kinds of group it lost.
size_t keepTriggerGroups(std::vector<Hotspot>& hotspots) {
    size_t room = kMaxTriggerGroups;
    size_t leftOut = 0;
    for (Hotspot& hotspot : hotspots) {
        const std::vector<TriggerGroup>& groups = hotspot.triggerGroups;
        LeftOutGroups& lost = hotspot.leftOutGroups;
        // Visits just the groups that keepWithin is about to erase, so it has to run before that
        // call, while the groups exist and `room` still has the value the cut will use. With 5
        // groups and room for 2, it notes those at 2, 3 and 4.
        for (size_t k = std::min(groups.size(), room); k < groups.size(); ++k) {
            const bool click = groups[k].trigger == TriggerGroup::Trigger::Click;
            lost.any = true;
            lost.click |= click;
            lost.audio |= groups[k].audio;
            lost.audioNotByClick |= groups[k].audio && !click;
        }
        leftOut += keepWithin(hotspot.triggerGroups, room);
    }
    return leftOut;
}

/// After the stops and views, which hotspots refer to.
void readHotspots(Fields root, SceneDescription& scene) {
    // Counts the stops that were kept, not those in the document, so a stop beyond the bound is no
    // destination.
    Destinations destinations{.stopCount = scene.waypoints.size()};
    for (const SceneView& view : scene.views) {
        destinations.viewIds.insert(view.id);
    }
    const auto readHotspot = [&](Fields item) -> std::optional<Hotspot> {
        // Tests just that the key is there; its value is left to parseHotspot.
        if (!item.find("position")) return std::nullopt;
        return parseHotspot(item, destinations);
    };
    scene.leftOut.hotspots =
        readList(root.items("hotspots"), readHotspot, scene.hotspots, kMaxHotspots);
    // Comes after the bound on hotspots, so the groups of a hotspot that was left out use up no
    // room.
    scene.leftOut.triggerGroups = keepTriggerGroups(scene.hotspots);
}

LoopMode readLoopMode(Fields root) {
    using enum LoopMode;
    // The key is read as a flag first, as false also means None, and then as a word. Loop is the
    // fallback.
    if (!root.flag("loopMode", true)) return None;
    return root.choice("loopMode", {{"pingpong", PingPong}, {"none", None}}, Loop);
}

CrossSceneAudio readBackgroundTrack(Fields track) {
    return {.enabled = track.flag("enabled", false) && !track.text("url").empty(),
            .url = track.text("url"),
            .volume = track.fraction("volume", 1),
            .loop = track.flag("loop", true),
            .fade = track.flag("fade", true)};
}

std::string cameraMode(const JsonValue* value) {
    // Both names become one here, so a wanted "explore" matches an allowed "drone" and the other
    // way round.
    std::string mode = jsonString(value);
    return mode == "drone" ? "explore" : mode;
}

bool isTourCameraMode(const std::string& mode) {
    return mode == "tour" || mode == "first-person";
}

void readCameraModes(Fields root, SceneDescription& scene) {
    const std::string wanted = cameraMode(root.find("defaultCameraMode"));
    scene.startInTour = wanted.empty() || isTourCameraMode(wanted);

    const JsonValue* list = root.find("allowedCameraModes");
    // Without a list, tourAllowed keeps its initial value and the default mode alone decides the
    // start.
    if (!list || list->type != JsonValue::Array) return;
    std::vector<std::string> allowed;
    for (const JsonValue& item : list->items) {
        allowed.push_back(cameraMode(&item));
    }

    scene.tourAllowed = std::ranges::any_of(allowed, isTourCameraMode);
    // The empty list has to be dealt with first, because the last branch takes the front element.
    // A wanted tour is then granted if the list has a tour mode. Any other wanted mode stands if
    // it is listed; if not, the first allowed mode decides: "explore" wanted with just "tour"
    // allowed starts in the tour.
    if (allowed.empty()) {
        scene.startInTour = true;
    } else if (scene.startInTour) {
        scene.startInTour = scene.tourAllowed;
    } else if (std::ranges::find(allowed, wanted) == allowed.end()) {
        scene.startInTour = isTourCameraMode(allowed.front());
    }
}

SceneDescription readScene(Fields root) {
    SceneDescription scene;
    scene.loopMode = readLoopMode(root);
    scene.linearPath = root.text("pathInterpolation") == "linear";
    scene.autoplaySpeed = root.number("autoplaySpeed", scene.autoplaySpeed);
    // readFov's 0 stands for no value, so the initial 60 degrees stay.
    if (const float fov = readFov(root.find("fov")); fov > 0) scene.fov = fov;
    scene.crossSceneAudio = readBackgroundTrack(root.object("crossSceneAudio"));
    readCameraModes(root, scene);

    const Fields options = root.object("uiOptions");
    scene.exclusiveHotspotAudio = options.flag("exclusiveHotspotAudio", false);
    scene.disableHotspotProximityInExplore =
        options.flag("disableHotspotProximityInExplore", false);

    LeftOut& leftOut = scene.leftOut;
    leftOut.emitters =
        readList(root.items("audioEmitters"), readEmitter, scene.emitters, kMaxEmitters);
    leftOut.stops = readList(root.items("waypoints"), readStop, scene.waypoints, kMaxStops);
    // Follows the cut of the stops themselves, so the sounds of dropped stops take no room.
    leftOut.stopSounds = keepWithin(scene.waypoints, &Waypoint::audio, kMaxStopSounds);
    // Views have no bound, so nothing is left out and the returned count is dropped.
    readList(root.items("extraWaypoints"), readView, scene.views, SIZE_MAX);
    readHotspots(root, scene);
    leftOut.portals = readList(root.items("portals"), readPortal, scene.portals, kMaxPortals);
    return scene;
}

bool readDocument(std::string_view json, SceneDescription& out, std::string* error) {
    JsonValue document;
    if (std::string why; !parseJson(json, document, &why)) return fail(error, "scene JSON: " + why);
    const Fields top(&document);
    if (!top.isObject()) return fail(error, "scene JSON is not an object");
    // The scene may be wrapped in a `data` object or be the top object itself. The description is
    // complete before it is assigned, so an exception during reading leaves `out` as it was.
    out = readScene(top.object("data").isObject() ? top.object("data") : top);
    return true;
}

} // namespace

bool parseSceneDescription(std::string_view json, SceneDescription& out, std::string* error) {
    // Set once readDocument has returned, so a run that ends early, as when memory runs out, still
    // reports false.
    bool read = false;
    runGuarded([&] { read = readDocument(json, out, error); }, error);
    return read;
}

} // namespace mrd
