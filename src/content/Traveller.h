#pragma once

#include <optional>

#include "base/Clock.h"
#include "base/Pose.h"
#include "content/ArcPath.h"
#include "content/Locomotion.h"
#include "content/PlayOrigin.h"
#include "content/SceneDescription.h"
#include "content/TourPlayback.h"

namespace mrd::nav {

/// A ray in the scene.
struct Ray {
    Vec3 origin;
    Vec3 direction;
};

/// Where the user is in a scene, and every way of getting elsewhere. Head and aim poses are in the
/// play space. Each scene takes a new one, which starts at the scene's origin.
class Traveller {
public:
    Traveller() = default;

    /// `stageSpace`: the play space has its origin on the real floor.
    Traveller(MotionLimits limits, bool stageSpace) : limits_(limits), stageSpace_(stageSpace) {}

    const PlayOrigin& origin() const { return origin_; }
    Vec3 eye(const Pose& head) const { return origin_.toWorld(head.position); }
    Ray ray(const Pose& aim) const { return {eye(aim), origin_.rotate(aim.forward())}; }

    /// The height in the scene of the floor that the user stands on.
    float floorY(const Pose& head) const;

    /// Starts at the first stop or, without one, at `startPosition`.
    void arrive(const SceneDescription& scene, std::optional<Vec3> startPosition, const Pose& head);

    void jumpTo(const ViewPose& pose, const Pose& head);
    void fly(const FlyInput& input, const Pose& head, float dt);
    void turn(float deltaYaw, const Pose& head);

    /// The arc of a teleport. Without a `surface` it lands on the level of the user's floor.
    ArcPath aim(const HitTest& surface, const Pose& aim, const Pose& head) const;

    /// Stands the user just short of an arc's target, and returns where.
    Vec3 land(Vec3 target, const Pose& head);

    /// The stop that the user is at or was at last, or kNoStop.
    int currentStop() const { return currentStop_; }

    /// When the user was last taken to a stop. Arriving in the scene doesn't count.
    Clock::time_point stopChangeTime() const { return stopChangeTime_; }

    void reachStop(int index);

    /// A tour that is being followed goes on from there. `index` must name a stop.
    void goToStop(const SceneDescription& scene, int index, const Pose& head);

    bool following() const { return playback_.playing; }

    /// Moves onto the path at the current stop, keeping the heading. False without a path.
    bool followTour(const SceneDescription& scene, const Pose& head);

    /// Logs the reason, if the tour was being followed.
    void stopFollowing(const char* reason);

    /// Carries a user who follows the tour along its path; the head's own motion adds to that.
    void rideTour(const SceneDescription& scene, float dt);

    /// Ends the flight at once.
    void halt() { velocity_ = {}; }

private:
    void placeAt(Vec3 position, const Pose& head);

    MotionLimits limits_ = motionLimits(0);
    bool stageSpace_ = false;
    PlayOrigin origin_;
    Vec3 velocity_;
    TourPlayback playback_;
    Vec3 followerPoint_; ///< the point of the path that the origin was last moved to
    int currentStop_ = kNoStop;
    Clock::time_point stopChangeTime_;
};

} // namespace mrd::nav
