#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/InputState.h"
#include "content/PortalTriggers.h"
#include "content/SceneMarkers.h"
#include "content/SurfaceBuild.h"
#include "content/Traveller.h"
#include "ui/MenuState.h"

// The application's records of what the user can do inside a scene. Each scene takes new ones.
namespace quest {

/// What teleports land on and hotspots hide behind.
struct SurfaceState {
    /// Copying more splats than this for the build would cost too much time and memory.
    static constexpr uint32_t kMaxCopiedSplats = 1'500'000;

    float cellSize = 0;
    mrd::nav::SurfaceBuild build;
    std::unique_ptr<mrd::nav::Surface> taken; ///< null until the build has finished

    mrd::nav::HitTest hitTest() const { return taken ? taken->hitTest() : nullptr; }
};

/// A select that is held. What it does on release is settled when it begins.
struct SelectPress {
    Pointer pointer;
    mrd::Pointed target;
    bool aiming = false; ///< it began on nothing, with no popup open, and so aims a teleport
    mrd::nav::ArcPath arc;
    mrd::nav::PlayOrigin origin; ///< as of the arc, which stays in the hand of a user who flies on
};

struct HotspotState {
    mrd::SceneMarkers markers;
    mrd::Pointed hovered;
    int popup = mrd::kNoHotspot; ///< the hotspot whose popup is open
    mrd::Pose popupPose;         ///< in the play space

    bool popupOpen() const { return popup != mrd::kNoHotspot; }
};

struct PortalState {
    mrd::PortalTriggers triggers;
    std::vector<PortalRow> rows; ///< of the menu
    std::vector<int> rowPortals; ///< each row's portal; kNoPortal for a row of the scene itself
    uint64_t page = 0;
};

/// The user has been moved, or has opened something.
inline constexpr Pulse kConfirmPulse{0.03f, 0.5f};

} // namespace quest
