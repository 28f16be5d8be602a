#pragma once

#include <cstdint>

#include "ui/PanelItem.h"

namespace quest {

/// A rectangle in a panel's pixels: its top left corner and its size.
struct Box {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    float right() const { return x + w; }
    float bottom() const { return y + h; }

    /// Smaller by `margin` on every side; larger when that is negative.
    Box inset(float margin) const {
        return {x + margin, y + margin, w - 2 * margin, h - 2 * margin};
    }

    bool operator==(const Box&) const = default;
};

/// Appends a rounded rectangle: filled, or with a positive `stroke` a line along its edge.
void addBoxItem(mrd::ui::DisplayList& items, const Box& box, float radius, uint32_t color,
                float stroke = 0);

/// Appends the ground of a menu page or label: a rounded rectangle with a border inside its edge.
void addFramedSheet(mrd::ui::DisplayList& items, float width, float height, float radius,
                    uint32_t color);

} // namespace quest
