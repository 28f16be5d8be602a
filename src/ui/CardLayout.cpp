/*
 * Places the lines of a card from the top down, on a background only as high as they need. Margins
 * scale with the panel, gaps and dots with each line's font size. The height is summed separately
 * from the placing, so a change to the line spacing has to be made in both functions.
 */
#include "ui/CardLayout.h"

#include <algorithm>
#include <cmath>

#include "ui/Palette.h"

namespace quest {
namespace {

// As fractions of the panel's height
constexpr float kSideMargin = 0.14f;
constexpr float kTopMargin = 0.8f * kSideMargin;
constexpr float kBottomMargin = 0.6f * kSideMargin;
constexpr float kCornerRadius = 0.12f;

// As fractions of a line's font size
constexpr float kLineGap = 0.38f;
constexpr float kDotRadius = 0.28f;
constexpr float kDotRise = 0.34f;
constexpr float kDotGap = 0.35f;

} // namespace

mrd::ui::DisplayList layoutCardLines(float width, float height, std::span<const StatusLine> lines) {
    // On a panel 500 high, lines of 52 and 34 need 56 + 1.38 * 86 + 42, rounded up to 217.
    const float needed = std::ceil(cardContentHeight(height, lines) + kBottomMargin * height);
    mrd::ui::DisplayList items;
    addCardBackground(items, width, height, std::min(height, needed));

    const float margin = kSideMargin * height;
    float baseline = kTopMargin * height;
    for (const StatusLine& line : lines) {
        baseline += line.size;
        float x = margin;
        if (line.dot != 0) {
            const float radius = kDotRadius * line.size;
            addCircleItem(items, x + radius, baseline - kDotRise * line.size, radius, line.dot);
            // At size 52 the text moves right by 29.12 + 18.2 pixels, and its width limit shrinks
            // by as much.
            x += 2 * radius + kDotGap * line.size;
        }
        addTextItem(items, x, baseline, line.text, line.size, line.color, line.bold,
                    width - margin - x);
        baseline += kLineGap * line.size;
    }
    return items;
}

float cardContentHeight(float height, std::span<const StatusLine> lines) {
    float content = kTopMargin * height;
    for (const StatusLine& line : lines) {
        content += (1 + kLineGap) * line.size;
    }
    return content;
}

void addCardBackground(mrd::ui::DisplayList& items, float width, float height, float cardHeight) {
    // The radius follows the panel, so short and tall cards get the same corners.
    addRectItem(items, 0, 0, width, cardHeight, kCornerRadius * height, palette::kCardBackground);
}

} // namespace quest
