/*
 * Turns JSON objects into hotspots, portals, emitters and the sounds of stops. A reader starts
 * from a default-constructed result and mostly passes a field's own default as the fallback, so a
 * missing or unusable value leaves it as it was. Two templates read what related types share, and
 * the public functions then add the rest. For a hotspot the order matters: its type text has to be
 * set before its audio is read, because the audio trigger depends on it.
 */
#include "content/DocumentEntries.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mrd {
namespace {

// The numbers of a sound's settings come from form fields, so they may be texts.

float soundLevel(Fields item, std::string_view key, float fallback) {
    // 0 is kept, so a volume of 0 stays silent; a negative number gives the fallback.
    const float value = jsonNumberOrText(item.find(key), fallback);
    return value >= 0 ? value : fallback;
}

float soundDistance(Fields item, std::string_view key, float fallback) {
    const float value = jsonNumberOrText(item.find(key), fallback);
    // Unlike a level, a distance of 0 gives the fallback too.
    return value > 0 ? value : fallback;
}

/// What an emitter and a stop's sound have in common; they differ in their defaults.
template <class Sound>
Sound parseSound(Fields item) {
    const JsonValue* radius = item.find("proximityRadius");
    // The key is chosen by presence, not by a usable value. A `proximityRadius` of 0 therefore
    // leaves the default radius and doesn't bring in `maxDistance`; only a missing or null one
    // does.
    const bool hasRadius = radius && radius->type != JsonValue::Null;

    Sound sound;
    sound.url = item.text("url");
    sound.volume = soundLevel(item, "volume", sound.volume);
    sound.loop = item.flag("loop", sound.loop);
    sound.stopOnExit = item.flag("stopOnExit", sound.stopOnExit);
    sound.radius = soundDistance(item, hasRadius ? "proximityRadius" : "maxDistance", sound.radius);
    sound.spatialSound = item.flag("spatialSound", sound.spatialSound);
    sound.distanceModel = parseDistanceModel(item.find("distanceModel"), sound.distanceModel);
    sound.refDistance = soundDistance(item, "refDistance", sound.refDistance);
    sound.maxDistance = soundDistance(item, "maxDistance", sound.maxDistance);
    sound.rolloffFactor = soundLevel(item, "rolloffFactor", sound.rolloffFactor);
    return sound;
}

Vec3 readPosition(Fields item) {
    Vec3 position;
    readSceneVec3(item.find("position"), position);
    // Mirrored once, here: (1, 2, 3) in the document becomes (1, 2, -3).
    return toViewerFrame(position);
}

std::string readShape(Fields item) {
    std::string shape = item.text("type");
    return shape.empty() ? "sphere" : shape;
}

/// What a hotspot and a portal have in common.
template <class Entry>
Entry parseMarked(Fields item) {
    Entry entry;
    entry.id = item.text("id");
    entry.position = readPosition(item);
    if (const auto uniform = jsonFloat(item.find("scale"))) {
        // A single number multiplies the default size, so 2 doubles it on all axes, whereas a
        // vector replaces it. Being a size, neither is mirrored as a position is.
        entry.scale *= toCoordinate(*uniform);
    } else {
        readSceneVec3(item.find("scale"), entry.scale);
    }
    entry.color = parseColor(item.text("color"), entry.color);
    entry.imageUrl = item.text("imageUrl");
    return entry;
}

TriggerGroup parseTriggerGroup(Fields item) {
    using enum TriggerGroup::Trigger;
    using enum TriggerGroup::ClickAudio;

    TriggerGroup group;
    group.trigger =
        item.choice("trigger", {{"tour", Tour}, {"proximity", Proximity}, {"hover", Hover}}, Click);
    group.clickAudio = item.choice("clickAudio",
                                   {{"toggle", Toggle},
                                    {"play", Play},
                                    {"pause", Pause},
                                    {"restart", Restart},
                                    {"stop", Stop}},
                                   None);
    group.audio = item.flag("audio", false);
    group.exploreClickOnly = item.flag("exploreClickOnly", false);
    // These three are taken from JSON numbers alone and with either sign, while the fades below
    // may also be texts and can't be negative.
    group.start = item.number("start", group.start);
    group.stop = item.number("stop", group.stop);
    group.radius = item.number("radius", group.radius);
    group.stopAudio = item.flag("stopAudio", true);
    group.fadeIn = soundLevel(item, "fadeIn", 0);
    group.fadeOut = soundLevel(item, "fadeOut", 0);
    return group;
}

Hotspot::AudioTrigger readAudioTrigger(Fields item, const std::string& typeText) {
    using enum Hotspot::AudioTrigger;
    // A video or stack that names no audio trigger follows its media trigger, of which only
    // "proximity" is told apart: "hover" there gives Click. An `audioTriggerMode` that isn't empty
    // takes precedence, even if it is unknown and so ends as Click.
    if (item.text("audioTriggerMode").empty() && (typeText == "video" || typeText == "stack")) {
        return item.choice("mediaTriggerMode", {{"proximity", Proximity}}, Click);
    }
    return item.choice("audioTriggerMode",
                       {{"proximity", Proximity}, {"autoplay", Autoplay}, {"hover", Hover}}, Click);
}

void parseHotspotAudio(Fields item, Hotspot& out) {
    out.audioUrl = item.text("audioUrl");
    out.audioVolume = soundLevel(item, "audioVolume", out.audioVolume);
    out.audioLoop = item.flag("audioLoop", false);
    // Needs `out.typeText`, which the caller has to have filled in by now.
    out.audioTrigger = readAudioTrigger(item, out.typeText);
    out.audioStopRestart = item.text("audioClickBehavior") == "stop-restart";
    out.audioStopOnExit = item.flag("audioStopOnExit", true);
    out.audioExploreClickOnly = item.flag("audioExploreClickOnly", false);
    // Only the presence of the object counts; its members aren't read here.
    out.hasAudioPlayer = item.object("audioPlayer").isObject();
    out.proximityDistance = soundDistance(item, "proximityDistance", out.proximityDistance);
    out.audioSpatial = item.flag("audioSpatial", false);
    out.audioDistanceModel =
        parseDistanceModel(item.find("audioDistanceModel"), out.audioDistanceModel);
    out.audioRefDistance = soundDistance(item, "audioRefDistance", out.audioRefDistance);
    out.audioMaxDistance = soundDistance(item, "audioMaxDistance", out.audioMaxDistance);
    out.audioRolloffFactor = soundLevel(item, "audioRolloffFactor", out.audioRolloffFactor);
    for (const JsonValue& value : item.items("triggerGroups")) {
        // Without this check, an entry that isn't an object would become a group of defaults that
        // triggers on a click.
        if (const Fields group(&value); group.isObject()) {
            out.triggerGroups.push_back(parseTriggerGroup(group));
        }
    }
}

/// Text, pictures and link: the hotspot's own, and those of its content blocks.
void parseHotspotContent(Fields item, Hotspot& out) {
    // Photos keep their order: the hotspot's own first, then those of the blocks as they come.
    // Empty addresses are dropped, so a block without a picture adds nothing.
    const auto addPhoto = [&](std::string url) {
        if (!url.empty()) out.photos.push_back(std::move(url));
    };
    addPhoto(item.text("photoUrl"));
    out.externalLinkUrl = item.text("externalLinkUrl");

    std::string text;
    for (const JsonValue& value : item.items("contentBlocks")) {
        const Fields block(&value);
        const std::string kind = block.text("kind");
        if (kind == "text") {
            const std::string paragraph = block.textOrHtml("text", "html");
            // Blank lines go only between paragraphs that have text: "A", "" and "B" give "A", one
            // blank line and "B".
            if (!text.empty() && !paragraph.empty()) text += "\n\n";
            text += paragraph;
        } else if (kind == "image") {
            addPhoto(block.firstText({"url", "imageUrl"}));
            for (const JsonValue& image : block.items("images")) {
                // An entry of `images` is either the address itself or an object that holds it.
                addPhoto(jsonString(image.type == JsonValue::String ? &image : image.find("url")));
            }
        } else if (kind == "link" && out.externalLinkUrl.empty()) {
            // The hotspot's own link comes first, then the first block that has one. A block with
            // an empty address leaves the place open for the next.
            out.externalLinkUrl = block.text("url");
        }
    }
    // The hotspot's own information is used only when the blocks gave no text. The limit applies
    // to the joined result, not to a single block.
    if (text.empty()) text = item.textOrHtml("information", "informationHtml");
    out.information = limitText(std::move(text), kMaxProseBytes);
}

/// A number under its present key or its former one, where -1 stands for none.
std::optional<float> readTeleportNumber(Fields item, const char* key, const char* formerKey) {
    auto number = jsonFloat(item.find(key));
    // The former key is asked only when the present one holds no number. A -1 under the present
    // key thus means none, even if the former key holds 4.
    if (!number) number = jsonFloat(item.find(formerKey));
    return number == -1 ? std::nullopt : number;
}

TeleportTarget parseTeleport(Fields item, const Destinations& destinations) {
    using enum TeleportTarget::Kind;

    // The kinds are tried in a fixed order: stop, percentage, view, orbit. Once a stop's number is
    // given, the others are no longer looked at, even in a document without stops.
    if (const auto stop = readTeleportNumber(item, "teleportWaypoint", "teleportToWaypoint")) {
        if (destinations.stopCount == 0) return {};
        // The range is checked before the cast, which is undefined for a negative or too large
        // float. With five stops, 2.9 leads to index 2, 7 to the last one, 4, and -3 to the first.
        const bool isIndex = *stop >= 0 && *stop < float(std::numeric_limits<int32_t>::max());
        const size_t index = isIndex ? std::min(size_t(*stop), destinations.stopCount - 1) : 0;
        return {.kind = Waypoint, .waypoint = int32_t(index)};
    }
    if (const auto percent = readTeleportNumber(item, "teleportPercent", "teleportToPercent")) {
        // 25 becomes 0.25 and 150 is held to 1.
        return {.kind = Fraction, .fraction = std::clamp(*percent / 100, 0.0f, 1.0f)};
    }
    // An id that isn't among the known views falls through to the orbit view.
    if (std::string id = item.text("teleportExtraWaypoint"); destinations.viewIds.contains(id)) {
        return {.kind = View, .viewId = std::move(id)};
    }
    const Fields orbit = item.object("orbitView");
    const auto camera = orbit.point("cameraPosition"), pivot = orbit.point("pivotPoint");
    // An orbit needs both points. They are already in the viewer's frame, so their difference is a
    // direction there; if they coincide, the view looks along `kForward`.
    if (!camera || !pivot) return {};
    return {
        .kind = Orbit,
        .orbit = {*camera, normalizeOr(*pivot - *camera, kForward), readFov(orbit.find("fov"))}};
}

} // namespace

Hotspot parseHotspot(Fields item, const Destinations& destinations) {
    using enum Hotspot::Type;

    auto hotspot = parseMarked<Hotspot>(item);
    hotspot.title = limitText(item.text("title"), kMaxNameBytes);
    // The text is kept beside the enum, which folds whatever is neither a sphere nor an image into
    // Other. A missing type counts as a sphere in both.
    hotspot.typeText = readShape(item);
    hotspot.type = item.choice("type", {{"", Sphere}, {"sphere", Sphere}, {"image", Image}}, Other);
    hotspot.opacity = item.fraction("opacity", 1);
    // A missing member means true, but one that is present without being a boolean means false.
    // That is why `flag` alone, with a single fallback, wouldn't do.
    hotspot.billboard = !item.find("billboard") || item.flag("billboard", false);
    hotspot.startHidden = item.flag("startHidden", false);
    hotspot.visibilityRange = item.positive("visibilityRange", 0);
    hotspot.hover = item.text("activationMode") == "hover";
    hotspot.teleport = parseTeleport(item, destinations);
    parseHotspotAudio(item, hotspot);
    parseHotspotContent(item, hotspot);
    return hotspot;
}

Portal parsePortal(Fields item) {
    auto portal = parseMarked<Portal>(item);
    portal.targetSceneId = item.text("targetSceneId");
    portal.targetSceneName = limitText(item.firstText({"targetSceneName", "title"}), kMaxNameBytes);
    portal.type = readShape(item);
    const std::string activation = item.text("activationMode");
    // Any other activation text leaves both flags false.
    portal.proximity = activation == "proximity";
    portal.collision = activation == "collision";
    portal.proximityDistance = item.positive("proximityDistance", portal.proximityDistance);
    portal.confirmNavigation = item.flag("confirmNavigation", true);
    portal.menuOnly = item.flag("menuOnly", false);
    portal.showInMenu = item.flag("showInMenu", true);
    portal.isCurrentScene = item.flag("isCurrentScene", false);
    portal.menuOrder = item.number("menuOrder", portal.menuOrder);
    return portal;
}

AudioEmitter parseAudioEmitter(Fields item) {
    auto emitter = parseSound<AudioEmitter>(item);
    emitter.id = item.text("id");
    emitter.position = readPosition(item);
    const std::string mode = item.text("triggerMode");
    // Without a mode, the older of the two answers decides: `autoplay` set to false means
    // proximity, and true or missing means not. With a mode, `autoplay` is ignored.
    emitter.proximityTriggered = mode.empty() ? !item.flag("autoplay", true) : mode == "proximity";
    return emitter;
}

WaypointAudio parseWaypointAudio(Fields data) {
    auto sound = parseSound<WaypointAudio>(data);
    // Here only the mode's text counts, so a missing mode means no autoplay.
    sound.autoplay = data.text("triggerMode") == "autoplay";
    sound.tourOnly = data.flag("tourOnly", false);
    return sound;
}

} // namespace mrd
