/*
 * Builds the display lists for what shows the pointer: button highlight, cursor, beam, teleport
 * arc and target marker. They are functions of a few flags and sizes and keep no state. Order
 * within a list matters, since later items cover earlier ones: discs and glows go in first, rings
 * and cores over them. The beam and the arc share the strip's size and the idea of stacked bands,
 * and orientStrip gives such a strip its direction in space.
 */
#include "ui/PointerLooks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/MenuLayout.h"
#include "ui/Palette.h"

namespace quest {

using mrd::Vec3;
using mrd::ui::DisplayList;
using palette::withAlpha;

namespace {

/// A strip is a bright core within two wider glows, drawn widest first.
struct Band {
    float width;
    float opacity;

    // Centres the band in the strip: a width of 18 starts at (32 - 18) / 2 = 7.
    float left() const { return (kStripWidth - width) / 2; }
    uint32_t shade(uint32_t color, float brightness = 1) const {
        // The product must stay within 0 to 1 to fit the alpha byte; 0.35 at full brightness gives
        // 89.
        return withAlpha(color, uint32_t(std::lround(opacity * 255 * brightness)));
    }
};

constexpr std::array<Band, 3> kBeamBands = {{{32, 0.18f}, {18, 0.35f}, {8, 0.95f}}};
constexpr std::array<Band, 3> kArcBands = {{{32, 0.18f}, {18, 0.35f}, {8, 0.9f}}};

/// `along` runs from 0 at the beam's far end to 1 at the hand.
float beamBrightness(float along) {
    constexpr float kAtFarEnd = 0.45f;
    constexpr float kFadeLength = 0.12f;
    // The second factor is 1 until `along` passes 0.88, then falls to 0 at the hand. At 0.94 the
    // result is about 0.967 x 0.5 = 0.48.
    return std::lerp(kAtFarEnd, 1.0f, along) * std::min((1 - along) / kFadeLength, 1.0f);
}

void addRingItem(DisplayList& items, float centre, float radius, float stroke, uint32_t color) {
    addCircleItem(items, centre, centre, radius, color);
    // The stroke is centred on the circle's edge, so radius 58 with stroke 6 covers 55 to 61,
    // which still fits the marker's half size of 64.
    items.back().stroke = stroke;
}

} // namespace

DisplayList makeButtonHighlightItems(float buttonWidth, bool pressed) {
    constexpr float kStroke = 6;
    constexpr float kOutset = kStroke / 2; // The outline lies just outside the button.
    const Box button{kHighlightMargin, kHighlightMargin, buttonWidth, kButtonHeight};
    DisplayList items;
    if (pressed) addBoxItem(items, button, kButtonRadius, withAlpha(palette::kOnAccent, 0x59));
    // Moving the edge out by half the stroke puts the outline from 0 to 6 pixels outside the
    // button, within the margin of 8. The corner radius grows by the same amount to stay
    // concentric.
    addBoxItem(items, button.inset(-kOutset), kButtonRadius + kOutset, palette::kHeadline, kStroke);
    return items;
}

DisplayList makeCursorItems(bool pressed) {
    struct Look {
        float discRadius, dotRadius, ringRadius;
        uint32_t dotColor, ringColor;
    };
    constexpr Look kNormal{26, 13, 25, palette::kHeadline, withAlpha(palette::kHeadline, 0x80)};
    constexpr Look kPressed{22, 15, 22, palette::kAccent, palette::kAccent};
    constexpr float kRingStroke = 2.5f;
    constexpr float kCentre = kCursorSize / 2.f;

    const Look& look = pressed ? kPressed : kNormal;
    DisplayList items;
    addCircleItem(items, kCentre, kCentre, look.discRadius, withAlpha(palette::kOnAccent, 0xB0));
    addCircleItem(items, kCentre, kCentre, look.dotRadius, look.dotColor);
    addRingItem(items, kCentre, look.ringRadius, kRingStroke, look.ringColor);
    return items;
}

DisplayList makeBeamItems(bool pressed) {
    // Display lists have no gradients, so the beam is a stack of rows, each of one brightness.
    constexpr int kRows = 32;
    constexpr float kRowHeight = float(kStripHeight) / kRows;
    constexpr float kOverlap = 0.5f;

    const uint32_t color = pressed ? palette::kAccent : palette::kHeadline;
    DisplayList items;
    for (int row = 0; row < kRows; ++row) {
        const float brightness = beamBrightness((float(row) + 0.5f) / kRows);
        for (const Band& band : kBeamBands) {
            // Each row is half a pixel taller than its step of 16, so that no gap shows between
            // neighbours.
            addRectItem(items, band.left(), float(row) * kRowHeight, band.width,
                        kRowHeight + kOverlap, 0, band.shade(color, brightness));
        }
    }
    return items;
}

DisplayList makeRayGlowItems(bool valid) {
    const uint32_t color = valid ? palette::kHeadline : palette::kDanger;
    DisplayList items;
    for (const Band& band : kArcBands) {
        addRectItem(items, band.left(), 0, band.width, kStripHeight, band.width / 2,
                    band.shade(color));
    }
    return items;
}

DisplayList makeTargetMarkerItems() {
    constexpr float kCentre = kTargetMarkerSize / 2.f;
    constexpr float kRadius = 58, kRingStroke = 6, kDotRadius = 10;
    DisplayList items;
    addCircleItem(items, kCentre, kCentre, kRadius, withAlpha(palette::kAccent, 0x40));
    addRingItem(items, kCentre, kRadius, kRingStroke, withAlpha(palette::kHeadline, 0xE6));
    addCircleItem(items, kCentre, kCentre, kDotRadius, palette::kAccent);
    return items;
}

mrd::Quat orientStrip(Vec3 axis, Vec3 toEye) {
    // With the eye on the strip's own line, any normal will do.
    constexpr float kNearlyVertical = 0.9f;
    // The reference must not be nearly parallel to `axis`, or the cross product shrinks toward
    // zero and the division by its length breaks down.
    const Vec3 across = cross(axis, std::abs(axis.y) < kNearlyVertical ? mrd::kUp : mrd::kRight);
    // The double cross product is the part of `toEye` at right angles to `axis`: for axis (0, 1,
    // 0) and toEye (1, 2, 0) it is (1, 0, 0). `across` steps in when that part is too short to
    // normalise.
    const Vec3 normal = mrd::normalizeOr(cross(cross(axis, toEye), axis), across / length(across));
    // Sideways is axis x normal, in that order, which keeps the three axes right-handed.
    return mrd::fromAxes(cross(axis, normal), axis, normal);
}

} // namespace quest
