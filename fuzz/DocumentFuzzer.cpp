/*
 * Parses the input as a scene and, if it is accepted, takes a user through it: arrival, the tour,
 * a few stops, then the hotspots' targets and the portal menu. After each ride the user looks
 * around, and the rays, markers and aim that come of it must be finite however extreme the scene's
 * numbers are. A refused input must give an error with the parser's own prefix.
 */
#include <cmath>

#include "Fuzzer.h"
#include "content/PortalTriggers.h"
#include "content/SceneDocument.h"
#include "content/SceneMarkers.h"
#include "content/SceneQueries.h"
#include "content/Surface.h"
#include "content/Traveller.h"

namespace mrd::fuzz {
namespace {

const Pose kHead{axisAngle(kUp, 0.7f), {0.4f, 1.7f, -0.3f}};

// Built on the first call and shared by all later inputs, so it must stay constant for a run to
// depend on its input alone.
const nav::Surface& oneCell() {
    static const nav::Surface surface = [] {
        constexpr float kPosition[] = {0, 0, -1}, kColour[] = {1, 1, 1, 1};
        nav::Surface built;
        built.build(kPosition, kColour, {.minCount = 1});
        return built;
    }();
    return surface;
}

/// Does what a frame does where the user stands.
void lookAround(const SceneDescription& scene, const nav::Traveller& user) {
    const auto [eye, direction] = user.ray(kHead);
    assert(isFinite(eye) && isFinite(direction));
    // The cast turns a negative stop into a huge index, so one that isn't kNoStop fails here too.
    assert(user.currentStop() == kNoStop || size_t(user.currentStop()) < scene.waypoints.size());

    SceneMarkers markers;
    markers.update(scene, eye, oneCell().hitTest(),
                   {scene.pickPortal(eye, direction), scene.pickHotspot(eye, eye, direction)},
                   kNoHotspot);
    for (const Marker& marker : markers.list()) {
        assert(isFinite(marker.position) && std::isfinite(marker.radius));
    }
    // The triggers are new on each call, so this is their first update: it must not enter a
    // portal, even one that the user already stands in.
    assert(PortalTriggers().update(scene, eye, user.floorY(kHead)) == kNoPortal);
    // Taking the last point also requires that the aim has at least one.
    assert(isFinite(user.aim(oneCell().hitTest(), kHead, kHead).points.back()));
}

void visit(const SceneDescription& scene) {
    nav::Traveller user;
    user.arrive(scene, std::nullopt, kHead);
    user.followTour(scene, kHead);
    // Two steps forward and one back; the effect of a step is seen by the ride and the look around
    // in the next pass.
    for (const int direction : {1, 1, -1}) {
        user.rideTour(scene, 0.1f);
        lookAround(scene, user);
        const int stop = scene.stepWaypoint(user.currentStop(), direction);
        if (stop != kNoStop) user.goToStop(scene, stop, kHead);
    }
    for (const Hotspot& hotspot : scene.hotspots) {
        // A hotspot may lead nowhere, but a target that resolves must have a forward direction of
        // unit length.
        if (const auto pose = scene.resolveTarget(hotspot.teleport)) {
            assert(isFinite(pose->position) && std::abs(length(pose->forward) - 1) < 1e-3f);
        }
    }
    assert(portalMenu(scene).size() <= scene.portals.size());
}

} // namespace

std::vector<std::string> seeds() {
    // Floats end near 3.4e38, so 3e38 is still finite, but doubling or squaring it gives infinity.
    return {
        R"({"data":{"loopMode":"pingpong","autoplaySpeed":3e38,"fov":1.2,"pathInterpolation":"curve",
        "defaultCameraMode":"drone","allowedCameraModes":["tour"],"uiOptions":{},
        "crossSceneAudio":{"enabled":true,"url":"u","volume":2},"waypoints":[
        {"position":[1,2,3e38],"rotation":{"_x":0,"y":1e18,"w":1},"duration":1e-30,"curveOut":
        {"mode":"bezier","handleOut":[1,2,3],"handleInNext":{"x":1,"y":2,"z":3}}},
        {"x":-3e38,"rotation":{"x":1,"y":2,"z":3},"skipOnNextPrev":true,"interactions":[
        {"type":"info","data":{"textHtml":"<p>a&amp;</p>"}},{"type":"audio","data":{"url":"u"}}]}],
        "hotspots":[{"position":0,"teleportPercent":50},{"position":0,"teleportWaypoint":1}]}})",
        R"({"extraWaypoints":[{"id":"v","z":1,"orbitTarget":[0,1,2]}],"hotspots":[
        {"position":[0,0,1e9],"scale":3e38,"color":"#abc","teleportExtraWaypoint":"v",
        "audioVolume":" 0x1p2","triggerGroups":[{"trigger":"tour"}],"contentBlocks":[
        {"kind":"text","html":"a<br>b"},{"kind":"image","images":["u",{"url":"v"}]}]},
        {"position":[1,1,1],"orbitView":{"cameraPosition":[1,2,3],"pivotPoint":[1,2,4]}}],
        "portals":[{"targetSceneId":"s","activationMode":"collision","menuOrder":1},
        {"targetSceneId":"s","menuOnly":true}],"audioEmitters":[{"url":"u","maxDistance":"2"}]})"};
}

void run(std::string_view input) {
    SceneDescription scene;
    std::string error;
    if (parseSceneDescription(input, scene, &error)) {
        visit(scene);
    } else {
        assert(error.starts_with("scene JSON"));
    }
}

} // namespace mrd::fuzz
