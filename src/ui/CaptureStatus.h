#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A capture in progress on the headset edition. Here only review mode's samples fill these.
namespace quest {

enum class CaptureState : int32_t {
    Idle = 0, ///< shown as Scanning
    AskingForCamera = 1,
    CameraFailed = 2,
    StartingCamera = 3,
    Scanning = 4,
    Paused = 5,
    TrackingLost = 6,
};

enum class CaptureWarning : int32_t { None = 0, TooDark = 1, TooFast = 2 };

/// Each frame is taken by two cameras.
inline constexpr int32_t kPhotosPerFrame = 2;

struct CaptureStatus {
    CaptureState state = CaptureState::Idle;
    bool standing = false;      ///< with tracking lost: ask the user to stand up
    float relocateProgress = 0; ///< of finding the room again; 0 or less without an estimate
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t depthFrames = 0;
    CaptureWarning warning = CaptureWarning::None;
};

/// "212 photos, 190 with depth"
std::string photoCountText(int32_t frames, int32_t depthFrames);

/// Counts of the patches of surface seen in one direction, by how well they are photographed.
struct CoverageCell {
    int32_t need = 0; ///< still need a photo
    int32_t more = 0; ///< need more angles
    int32_t done = 0;

    int32_t total() const { return need + more + done; }
    int32_t unfinished() const { return need + more; }
    bool seen() const { return total() >= 3; }

    /// `part` as a whole percentage of the total, which must not be 0.
    int32_t percent(int32_t part) const { return part * 100 / total(); }
};

/// The first cells are the directions around the user, clockwise from straight ahead.
using CoverageGrid = std::array<CoverageCell, 16>;
inline constexpr size_t kCoverageDirections = 12;
inline constexpr size_t kFloorCell = 12;
inline constexpr size_t kCeilingCell = 14;
inline constexpr size_t kRoomCell = 15; ///< the totals

/// With fewer patches than this in the whole room, percentages say nothing yet.
inline constexpr int32_t kMinRoomCoverage = 20;

/// Where the user should look next.
std::string scanGuidanceText(const CoverageGrid& grid);

} // namespace quest
