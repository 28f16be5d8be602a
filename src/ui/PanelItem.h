#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mrd::ui {

enum class ItemKind : int32_t { Rect = 0, Circle = 1, Text = 2, Picture = 3 };
enum class Weight : int32_t { Medium = 0, Bold = 1, ExtraBold = 2 };

/// Which point of a text lies at its `x`.
enum class Align : int32_t { Left = 0, Centre = 1, Right = 2 };

/// One item of a display list, in pixels from the top left corner of the panel's image.
///
///   Rect     corner (x, y), size (w, h), corner `radius`
///   Circle   centre (x, y), radius `w`
///   Text     one line, aligned about `x`, with its baseline at `y`
///   Picture  the painter's picture named `text`, drawn to corner (x, y) and size (w, h)
struct PanelItem {
    ItemKind kind = ItemKind::Rect;
    float x = 0, y = 0, w = 0, h = 0;
    float radius = 0;
    uint32_t color = 0xFFFFFFFF; ///< ARGB, straight alpha; pictures ignore it.
    std::string text;
    float size = 40;   ///< The font's size.
    bool bold = false; ///< Raises a medium `weight` to bold.
    Weight weight = Weight::Medium;
    Align align = Align::Left;
    /// When positive, a wider text is shortened with "...", and a picture is cropped about its
    /// centre to the destination's shape instead of being stretched.
    float maxWidth = 0;
    float stroke = 0; ///< When positive, a shape is an outline this wide, centred on its edge.

    bool operator==(const PanelItem&) const = default;
};

/// Items are drawn in order, each over those before it.
using DisplayList = std::vector<PanelItem>;

/// Where a text item was drawn.
struct TextRun {
    std::string text;  ///< The item's text.
    std::string shown; ///< The same, or what was left of it after shortening.
    float left = 0;
    float right = 0;
    float baseline = 0;
    float size = 0;
    float maxWidth = 0;
};

} // namespace mrd::ui

namespace quest {

/// Appends a filled rounded rectangle.
void addRectItem(mrd::ui::DisplayList& list, float x, float y, float w, float h, float radius,
                 uint32_t color);

/// Appends a filled circle.
void addCircleItem(mrd::ui::DisplayList& list, float x, float y, float r, uint32_t color);

/// Appends a left-aligned text.
void addTextItem(mrd::ui::DisplayList& list, float x, float baseline, const std::string& text,
                 float size, uint32_t color, bool bold, float maxWidth);

} // namespace quest
