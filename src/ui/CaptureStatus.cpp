/*
 * Turns the counts of a capture into two short texts: how many photos there are, and the one move
 * to make next. That move comes from a chain of checks, from the whole room through unseen
 * directions, ceiling and floor to the direction with the most unfinished patches, and the first
 * check that applies ends the chain. Nothing is kept between calls.
 */
#include "ui/CaptureStatus.h"

#include <algorithm>
#include <span>

#include "base/Text.h"

namespace quest {
namespace {

constexpr size_t kRight = kCoverageDirections / 4;
constexpr size_t kBehind = kCoverageDirections / 2;
constexpr size_t kLeft = kRight + kBehind;

constexpr int32_t kMinPlaneCoverage = 12;
constexpr int32_t kFewUnfinished = 10;

// The way to the nearest direction not seen yet; null when all are.
const char* turnAdvice(const CoverageGrid& grid) {
    constexpr const char* kTurnAround = "Turn around: nothing behind you yet";
    // Cells 3 to 9 of the 12, both sides included. If any of them has been seen, the loop below
    // searches outward from straight ahead, trying the right first at each step.
    const auto rearHalf = std::span(grid).subspan(kRight, kLeft - kRight + 1);
    if (std::ranges::none_of(rearHalf, &CoverageCell::seen)) return kTurnAround;

    for (size_t step = 1; step < kBehind; ++step) {
        if (!grid[step].seen()) return "Turn right: nothing there yet";
        if (!grid[kCoverageDirections - step].seen()) return "Turn left: nothing there yet";
    }
    return grid[kBehind].seen() ? nullptr : kTurnAround;
}

bool needsPhotos(const CoverageCell& plane) {
    // With 12 patches, 5 done asks for photos and 6 doesn't.
    return plane.total() >= kMinPlaneCoverage && 2 * plane.done < plane.total();
}

// Each word covers its own direction and the neighbour on either side.
const char* directionWord(size_t direction) {
    constexpr const char* kWords[] = {"ahead", "on your right", "behind you", "on your left"};
    // The shift by one groups 11, 0 and 1: (11 + 1) % 12 / 3 is 0, while direction 2 gives 1.
    return kWords[(direction + 1) % kCoverageDirections / kRight];
}

} // namespace

std::string photoCountText(int32_t frames, int32_t depthFrames) {
    return mrd::format("%d photos, %d with depth", kPhotosPerFrame * frames,
                       kPhotosPerFrame * depthFrames);
}

std::string scanGuidanceText(const CoverageGrid& grid) {
    if (grid[kRoomCell].total() < kMinRoomCoverage) return "Look around slowly";
    if (const char* advice = turnAdvice(grid)) return advice;
    if (needsPhotos(grid[kCeilingCell])) return "Look up: the ceiling needs photos";
    if (needsPhotos(grid[kFloorCell])) return "Look down: the floor needs photos";

    const auto directions = std::span(grid).first(kCoverageDirections);
    // On a tie the lowest index wins.
    const auto worst = std::ranges::max_element(directions, {}, &CoverageCell::unfinished);
    if (worst->unfinished() < kFewUnfinished) return "Enough for a scan · more photos add detail";
    return mrd::format("Step sideways: %d spots %s", worst->unfinished(),
                       directionWord(size_t(worst - directions.begin())));
}

} // namespace quest
