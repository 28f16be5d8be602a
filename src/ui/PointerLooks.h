#pragma once

#include "base/Pose.h"
#include "ui/PanelItem.h"

// The fixed pictures that show where the user points, in the menu and in a scene. Sizes in pixels.
namespace quest {

/// A highlight's image is this much larger than its button on every side.
inline constexpr float kHighlightMargin = 8;
inline constexpr int kCursorSize = 64;
inline constexpr float kCursorMeters = 0.022f; ///< how wide it is shown
inline constexpr int kTargetMarkerSize = 128;

/// Of a strip of light: the menu's beam, or a piece of the teleport arc.
inline constexpr int kStripWidth = 32;
inline constexpr int kStripHeight = 512;

mrd::ui::DisplayList makeButtonHighlightItems(float buttonWidth, bool pressed);
mrd::ui::DisplayList makeCursorItems(bool pressed);

/// The top is the far end. The beam brightens toward the hand, and fades out just before it.
mrd::ui::DisplayList makeBeamItems(bool pressed);

mrd::ui::DisplayList makeRayGlowItems(bool valid);
mrd::ui::DisplayList makeTargetMarkerItems();

/// The orientation of a strip whose top points along the unit vector `axis`, turned about that to
/// face along `toEye` as far as it can.
mrd::Quat orientStrip(mrd::Vec3 axis, mrd::Vec3 toEye);

} // namespace quest
