/*
 * Moves the user by changing origin_, which maps the play space into the scene, since the head's
 * pose is only an input here. Jumps and landings also end the flight. While a tour is followed,
 * followerPoint_ has to match the path at playback_.t, because rideTour() adds just the difference
 * between the two points.
 */
#include "content/Traveller.h"

#include <cassert>

#include "base/Log.h"

namespace mrd::nav {
namespace {

constexpr float kDropLimit = 50;
constexpr float kLandingClearance = 0.3f; // keeps the head out of a wall that the arc has hit

} // namespace

float Traveller::floorY(const Pose& head) const {
    // Without a stage space the floor is a fixed height below the eye, so it follows the head up
    // and down.
    return stageSpace_ ? origin_.offset.y : eye(head).y - kAssumedEyeHeight;
}

void Traveller::arrive(const SceneDescription& scene, std::optional<Vec3> startPosition,
                       const Pose& head) {
    if (!scene.waypoints.empty()) {
        jumpTo(scene.waypoints.front().pose, head);
        // Set directly, because reachStop() would also record the time.
        currentStop_ = 0;
    } else if (startPosition) {
        placeAt(*startPosition, head);
    }
}

void Traveller::placeAt(Vec3 position, const Pose& head) {
    // Puts the head, not the origin of the play space, at `position`. The rotation stays as it is.
    origin_.offset = position - origin_.rotate(head.position);
    halt();
}

void Traveller::jumpTo(const ViewPose& pose, const Pose& head) {
    origin_ = placeHeadAt(pose, head.position, yawOf(head.forward()));
    halt();
}

void Traveller::fly(const FlyInput& input, const Pose& head, float dt) {
    origin_.offset += flyStep(velocity_, input, origin_.rotate(head.forward()),
                              origin_.rotate(head.right()), limits_.flySpeed, dt);
}

void Traveller::turn(float deltaYaw, const Pose& head) {
    origin_ = turnAbout(origin_, head.position, deltaYaw);
}

ArcPath Traveller::aim(const HitTest& surface, const Pose& aim, const Pose& head) const {
    const auto [start, direction] = ray(aim);
    return teleportArc(surface, start, direction, limits_, floorY(head), kDropLimit);
}

Vec3 Traveller::land(Vec3 target, const Pose& head) {
    const Vec3 landing = limitStep(eye(head), target, kLandingClearance);
    origin_ = landingOrigin(origin_, landing, head.position, stageSpace_, kAssumedEyeHeight);
    halt();
    return landing;
}

void Traveller::reachStop(int index) {
    currentStop_ = index;
    stopChangeTime_ = Clock::now();
}

void Traveller::goToStop(const SceneDescription& scene, int index, const Pose& head) {
    // A negative index fails this too, as it turns into a huge size_t.
    assert(size_t(index) < scene.waypoints.size());
    const ViewPose& pose = scene.waypoints[index].pose;
    jumpTo(pose, head);
    reachStop(index);
    // seek() leaves `playing` alone, so a tour that is being followed goes on from this stop.
    // followerPoint_ has to move along with it, or the next ride would add the whole jump to the
    // origin.
    playback_.seek(scene.waypointProgress(index));
    followerPoint_ = pose.position;
    logInfo("Tour: stop %d of %zu", index + 1, scene.waypoints.size());
}

bool Traveller::followTour(const SceneDescription& scene, const Pose& head) {
    if (!playback_.start(scene, scene.waypointProgress(currentStop_))) return false;
    // There is a position, as start() succeeds only with a tour. It is read at playback_.t because
    // start() may have gone back to 0, as it does from the last stop of an open path.
    followerPoint_ = *scene.tourPosition(playback_.t);
    placeAt(followerPoint_, head);
    reachStop(scene.waypointAt(playback_.t));
    logInfo("Tour: following from %.0f%%, %.3f a second", playback_.t * 100, scene.tourRate());
    return true;
}

void Traveller::stopFollowing(const char* reason) {
    if (!following()) return;
    playback_.playing = false;
    logInfo("Tour: stopped following (%s)", reason);
}

void Traveller::rideTour(const SceneDescription& scene, float dt) {
    if (!following()) return;
    const bool goesOn = playback_.advance(scene, dt);
    if (const auto point = scene.tourPosition(playback_.t)) {
        // Adding the change rather than setting the position keeps what the user has moved since.
        // The last step of a tour is carried out as well, although advance() has returned false by
        // then.
        origin_.offset += *point - followerPoint_;
        followerPoint_ = *point;
    }
    // waypointAt() rounds, so the stop changes halfway between two stops.
    if (const int stop = scene.waypointAt(playback_.t); stop != currentStop_) reachStop(stop);
    if (!goesOn) logInfo("Tour: reached the end");
}

} // namespace mrd::nav
