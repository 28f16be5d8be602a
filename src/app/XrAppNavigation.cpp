/*
 * Moves the user through a shown scene by flying, turning, teleporting and touring.
 * setupNavigation derives speeds and reach from the scene's size and starts building the surface
 * that teleports land on; updateLocomotion then applies the input in a fixed order. A select lives
 * in scene_.press across frames, from press to release, and becomes a teleport, a portal, a
 * hotspot or a closed popup. Teleports and tour jumps also set timing_.restart.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Job.h"
#include "base/Log.h"

namespace quest {
namespace {

constexpr Pulse kRefusalPulse{0.05f, 0.2f};
constexpr Pulse kTurnPulse{0.02f, 0.3f};

// Each axis is judged by itself, in both directions, so a diagonal push has to pass the dead zone
// on at least one of them.
bool anyStickPushed(const InputState& input) {
    return std::ranges::any_of(input.sticks, [](XrVector2f stick) {
        return std::max(std::abs(stick.x), std::abs(stick.y)) > mrd::nav::kStickDeadZone;
    });
}

} // namespace

void XrApp::setupNavigation(const mrd::SplatSet& splats, const mrd::Mat4& model) {
    const float radius = mrd::nav::sceneRadius(splats.boundsMin, splats.boundsMax, model);
    const mrd::nav::MotionLimits limits = mrd::nav::motionLimits(radius);
    mrd::logInfo("Navigation: scene radius %.1f m, flying at %.1f m/s, teleport reach %.0f m",
                 radius, limits.flySpeed, limits.reach);
    // A new Traveller, so no position or tour carries over from the scene before.
    scene_.user = {limits, xr_.stageSpace};
    // Set before the build is considered, since startSurfaceBuild refuses to run without it.
    scene_.surface.cellSize = mrd::nav::surfaceCellSize(radius);
    // The build works on its own copies of positions and colours, which is too much memory for
    // very large scenes; these go without a surface.
    if (splats.count > SurfaceState::kMaxCopiedSplats) return;
    // Without memory for the copies, teleports still land on the level of the user's floor.
    mrd::runGuarded([&] { startSurfaceBuild(splats.positions, splats.colours, model); }, nullptr);
}

void XrApp::startSurfaceBuild(mrd::SplatArray<float> positions, mrd::SplatArray<float> colours,
                              const mrd::Mat4& model) {
    SurfaceState& surface = scene_.surface;
    // A bench run sets up no navigation, and so has no cell size to build with.
    if (surface.cellSize <= 0) return;
    surface.build.start(std::move(positions), std::move(colours), model, surface.cellSize);
}

void XrApp::takeSurface() {
    SurfaceState& surface = scene_.surface;
    // Asks the build for its result each frame until there is one, then never again for this
    // surface.
    if (surface.taken || !(surface.taken = surface.build.take())) return;
    mrd::logInfo("Teleport: the scene's surface is ready (%zu cells)", surface.taken->cellCount());
}

void XrApp::updateLocomotion(XrTime time, float dt) {
    mrd::nav::Traveller& user = scene_.user;
    // Forgetting the press here means that a select held while the scene closes can't teleport the
    // user afterwards.
    if (!inScene() || dt <= 0) {
        user.halt();
        scene_.press.reset();
        return;
    }
    const std::optional<mrd::Pose> head = locateHead(time);
    if (!head) return;

    takeSurface();
    // Manual movement has to end a followed tour before rideTour runs, or the tour would still
    // move the user in this frame.
    if (anyStickPushed(input_)) user.stopFollowing("a stick");
    aimTeleport(*head);
    if (aiming()) user.stopFollowing("a teleport");
    stepTour(*head);
    user.rideTour(scene_.description, dt);
    // The left stick flies level and the right one's vertical axis climbs; its horizontal axis is
    // left for snapTurn.
    user.fly({.strafe = input_.sticks[kLeftSide].x,
              .forward = input_.sticks[kLeftSide].y,
              .vertical = input_.sticks[kRightSide].y,
              .boost = input_.squeezeHeld},
             *head, dt);
    snapTurn(*head);
}

// Follows a select from its press to its release.
void XrApp::aimTeleport(const mrd::Pose& head) {
    std::optional<SelectPress>& press = scene_.press;
    // A new press goes straight on to the checks below, so its arc is there in the frame it began.
    if (!press) press = beginPress(head);
    if (!press) return;

    const InputSource& source = input_.sources[press->pointer];
    if (!source.active) {
        press.reset();
    } else if (!source.selectNow) {
        // The arc isn't computed again on release: the user lands where it pointed in the last
        // frame the select was held. The press is emptied before it is acted on.
        finishPress(*std::exchange(press, std::nullopt), head);
    } else if (press->aiming) {
        press->arc = scene_.user.aim(scene_.surface.hitTest(), source.aim, head);
        // Kept with the arc because flying or turning later in this frame may move the origin, and
        // addArcLayers needs the one the arc was made with.
        press->origin = scene_.user.origin();
    }
}

// The target is fixed at the moment of pressing. Aiming starts only if nothing was hit and no
// popup is open.
std::optional<SelectPress> XrApp::beginPress(const mrd::Pose& head) const {
    for (const Pointer pointer : kPointerPrecedence) {
        if (!input_.sources[pointer].pressed()) continue;
        const mrd::Pointed target = pick(input_.sources[pointer], head);
        return SelectPress{pointer, target, !target && !scene_.hotspots.popupOpen()};
    }
    return std::nullopt;
}

// Portals come before hotspots. A press at nothing with a popup open just closes it, and an arc
// without a valid landing does nothing.
void XrApp::finishPress(const SelectPress& press, const mrd::Pose& head) {
    if (press.target.portal != mrd::kNoPortal) {
        activatePortal(press.target.portal);
    } else if (press.target.hotspot != mrd::kNoHotspot) {
        activateHotspot(press.target.hotspot, head);
    } else if (!press.aiming) {
        closePopup("the trigger at nothing");
    } else if (press.arc.valid) {
        const mrd::Vec3 landing = scene_.user.land(press.arc.target, head);
        timing_.restart = true;
        buzz(press.pointer, kConfirmPulse);
        mrd::logInfo("Teleport: to %.2f %.2f %.2f", landing.x, landing.y, landing.z);
    }
}

void XrApp::addArcLayers(const std::optional<mrd::Pose>& head) {
    TeleportArc* overlay = panels_.teleportArc.get();
    if (!overlay) return;
    overlay->visible = aiming();
    if (!overlay->visible) return;

    overlay->valid = scene_.press->arc.valid;
    overlay->points = scene_.press->arc.points;
    // The arc is computed in the scene's space but shown in the play space, so each point is
    // converted.
    for (mrd::Vec3& point : overlay->points) {
        point = scene_.press->origin.toPlay(point);
    }
    overlay->layers(xr_.appSpace.get(), head, frame_.layers);
}

// The stick comes first; a hand's turn is used only if the stick gave none, and it doesn't buzz.
void XrApp::snapTurn(const mrd::Pose& head) {
    const float degrees = float(ui_.snapTurnDegrees);
    if (const float turn = ui_.snapTurn.update(input_.sticks[kRightSide].x, degrees); turn != 0) {
        scene_.user.turn(turn, head);
        buzz(kRightController, kTurnPulse);
    } else if (input_.turnStep != 0) {
        // Positive angles turn left. A right-hand gesture gives turnStep 1, which at 45 degrees
        // becomes about -0.785 radians.
        scene_.user.turn(-float(input_.turnStep) * mrd::toRadians(degrees), head);
    }
}

void XrApp::toggleSnapTurn() {
    constexpr int kFineDegrees = 30, kCoarseDegrees = 45;
    ui_.snapTurnDegrees = ui_.snapTurnDegrees == kCoarseDegrees ? kFineDegrees : kCoarseDegrees;
    mrd::logInfo("Snap turn: %d degrees", ui_.snapTurnDegrees);
}

void XrApp::stepTour(const mrd::Pose& head) {
    const mrd::SceneDescription& description = scene_.description;
    // Also covers next and previous pressed together, which add up to 0.
    if (input_.stopStep == 0 || description.waypoints.empty()) return;
    const int stop = description.stepWaypoint(scene_.user.currentStop(), input_.stopStep);
    if (stop == mrd::kNoStop) {
        buzz(kRightController, kRefusalPulse);
    } else {
        goToTourStop(stop, head);
    }
}

void XrApp::goToTourStop(int index, const mrd::Pose& head) {
    scene_.user.goToStop(scene_.description, index, head);
    timing_.restart = true;
    buzz(kRightController, kConfirmPulse);
}

// False when the head can't be located or the Traveller doesn't start the tour; nothing is
// restarted then.
bool XrApp::followTour(XrTime time) {
    const std::optional<mrd::Pose> head = locateHead(time);
    if (!head || !scene_.user.followTour(scene_.description, *head)) return false;
    timing_.restart = true;
    return true;
}

} // namespace quest
