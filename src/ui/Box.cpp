/*
 * Appends rectangles to a display list, the framed sheet as a fill with its border drawn over it.
 */
#include "ui/Box.h"

#include "ui/Palette.h"

namespace quest {

void addBoxItem(mrd::ui::DisplayList& items, const Box& box, float radius, uint32_t color,
                float stroke) {
    addRectItem(items, box.x, box.y, box.w, box.h, radius, color);
    items.back().stroke = stroke;
}

void addFramedSheet(mrd::ui::DisplayList& items, float width, float height, float radius,
                    uint32_t color) {
    constexpr float kBorderWidth = 3;
    const Box sheet{0, 0, width, height};
    addBoxItem(items, sheet, radius, color);
    // The line runs along the middle of its width, so an inset of 1.5 keeps all 3 pixels inside
    // the sheet.
    addBoxItem(items, sheet.inset(kBorderWidth / 2), radius, palette::kBorder, kBorderWidth);
}

} // namespace quest
