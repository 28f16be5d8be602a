#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/PanelItem.h"

// A card is a few lines of text on a dark, translucent background.
namespace quest {

struct StatusLine {
    std::string text;   ///< never wrapped: the painter shortens what is too wide
    float size = 0;     ///< pixels
    uint32_t color = 0; ///< ARGB
    bool bold = false;
    uint32_t dot = 0; ///< the colour of a status dot before the text; 0 for none

    bool operator==(const StatusLine&) const = default;
};

/// The display list of a card on a panel of that size in pixels. The card is as high as its lines
/// need, at most `height`.
mrd::ui::DisplayList layoutCardLines(float width, float height, std::span<const StatusLine> lines);

/// How far down the lines reach on a panel `height` pixels high, without the bottom margin.
float cardContentHeight(float height, std::span<const StatusLine> lines);

/// Appends the background of a card that covers the top `cardHeight` of a panel of that size.
void addCardBackground(mrd::ui::DisplayList& items, float width, float height, float cardHeight);

} // namespace quest
