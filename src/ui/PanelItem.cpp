/*
 * Appends single items to a display list; a field that a helper does not name keeps its PanelItem
 * default, so shapes come out filled, and a caller can still adjust the new item through
 * list.back().
 */
#include "ui/PanelItem.h"

namespace quest {

using mrd::ui::DisplayList;
using mrd::ui::ItemKind;

void addRectItem(DisplayList& list, float x, float y, float w, float h, float radius,
                 uint32_t color) {
    list.push_back(
        {.kind = ItemKind::Rect, .x = x, .y = y, .w = w, .h = h, .radius = radius, .color = color});
}

// The radius travels in `w`; the item's own `radius` is for a rectangle's corners and stays 0.
void addCircleItem(DisplayList& list, float x, float y, float r, uint32_t color) {
    list.push_back({.kind = ItemKind::Circle, .x = x, .y = y, .w = r, .color = color});
}

void addTextItem(DisplayList& list, float x, float baseline, const std::string& text, float size,
                 uint32_t color, bool bold, float maxWidth) {
    list.push_back({.kind = ItemKind::Text,
                    .x = x,
                    .y = baseline,
                    .color = color,
                    .text = text,
                    .size = size,
                    .bold = bold,
                    .maxWidth = maxWidth});
}

} // namespace quest
