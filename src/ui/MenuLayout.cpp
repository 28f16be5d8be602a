/*
 * Turns a menu page into button rectangles and a list of shapes, texts and pictures to draw.
 * Title, lines, progress bar and picture take the top; the buttons start where that block ends and
 * fill rows downward, and the page's height follows from the lowest of them. The rectangles are
 * worked out first and handed to the drawing step, which pairs them with entries by index, so both
 * must come from the same page. Backgrounds are added before what lies on them.
 */
#include "ui/MenuLayout.h"

#include <algorithm>
#include <cmath>

#include "ui/Palette.h"

namespace quest {
namespace {

using mrd::ui::Align;
using mrd::ui::DisplayList;
using mrd::ui::ItemKind;
using mrd::ui::Weight;

// The page
constexpr float kMinPageHeight = 300;
constexpr float kPageRadius = 44;
constexpr float kMargin = 56;
constexpr float kContentWidth = kMenuWidth - 2 * kMargin;
constexpr float kFooterLine = 840;
constexpr float kFootWithHint = 80;
constexpr float kHintRise = 36; // of its baseline above the page's bottom edge
constexpr float kSmallTextSize = 28;
constexpr float kBorderWidth = 2;

// Above the buttons
constexpr Box kLogo{50, 50, 72, 72};
constexpr float kTitleLeft = 138;
constexpr float kTitleBaseline = 104;
constexpr float kTitleSize = 52;
constexpr float kContentTop = 134;
constexpr float kContentGap = 22;
constexpr float kLinePitch = 46;
constexpr float kLineBaseline = 34;
constexpr float kLineSize = 32;
constexpr Box kPicture{638, kContentTop, 330, 220};
constexpr float kPictureRadius = 6;
// The picture ends at 134 + 220 = 354, so buttons under it start at least 26 lower.
constexpr float kMinContentWithPicture = 380;
constexpr float kProgressBlock = 40;
constexpr float kProgressDrop = 12;
constexpr float kProgressHeight = 14;

// The buttons
constexpr float kGap = 28;
constexpr float kButtonPadding = 32;
constexpr float kLabelSize = 36;
constexpr float kLabelDrop = 13;     // of its baseline below the button's middle
constexpr float kDetailRise = 2;     // of its baseline above the label's
constexpr float kLabelShare = 0.58f; // of the button's width, beside a detail
constexpr float kDetailShare = 0.38f;
constexpr uint32_t kDetailOnAccent = palette::withAlpha(palette::kOnAccent, 0xC0);

// A button with a thumbnail
constexpr float kThumbnailMargin = 12;
constexpr float kThumbnailAspect = 4.f / 3;
constexpr float kThumbnailRadius = 20;
// Together with the border's 2 this uses up the thumbnail margin of 12, so a wider ring would
// paint over the button's border.
constexpr float kThumbnailMask = 10;
constexpr float kThumbnailGap = 24;
constexpr float kRowLabelBaseline = 46;
constexpr float kRowDetailBaseline = 84;

// Ties the button widths to the margin and gap used here: two half-width buttons with the gap
// between them end exactly where a full-width one does.
static_assert(kFullButtonWidth == kContentWidth && 2 * kHalfButtonWidth + kGap == kContentWidth);

enum class Fit { Stretch, Crop };

struct TextStyle {
    float size;
    uint32_t color;
    Weight weight = Weight::Medium;
};

struct TextPlace {
    float x;
    float baseline;
    float maxWidth;
    Align align = Align::Left;
};

void addText(DisplayList& items, const std::string& text, TextStyle style, TextPlace place) {
    items.push_back({.kind = ItemKind::Text,
                     .x = place.x,
                     .y = place.baseline,
                     .color = style.color,
                     .text = text,
                     .size = style.size,
                     .weight = style.weight,
                     .align = place.align,
                     .maxWidth = place.maxWidth});
}

// For a picture, `maxWidth` carries the fit instead of a width: 1 crops and 0 stretches.
void addPicture(DisplayList& items, const std::string& name, const Box& box, Fit fit) {
    items.push_back({.kind = ItemKind::Picture,
                     .x = box.x,
                     .y = box.y,
                     .w = box.w,
                     .h = box.h,
                     .text = name,
                     .maxWidth = fit == Fit::Crop ? 1.f : 0.f});
}

// Called with the number of lines, it gives the bottom of the last one, which is where the
// progress bar and the content height continue: after 3 lines, 134 + 3 * 46 = 272.
float lineTop(size_t index) {
    return kContentTop + kLinePitch * float(index);
}

void addTitle(DisplayList& items, const std::string& title) {
    addPicture(items, "asset:meridel.png", kLogo, Fit::Stretch);
    addText(items, title, {kTitleSize, palette::kHeadline, Weight::ExtraBold},
            {kTitleLeft, kTitleBaseline, kMenuWidth - kMargin - kTitleLeft});
}

// Lines and the progress bar keep clear of the picture.
float widthBesidePicture(const MenuModel& page) {
    // With a picture, 638 - 28 - 56 leaves 554.
    return page.picture.empty() ? kContentWidth : kPicture.x - kGap - kMargin;
}

void addLinesAndPicture(DisplayList& items, const MenuModel& page) {
    const float width = widthBesidePicture(page);
    for (size_t i = 0; i < page.lines.size(); ++i) {
        addText(items, page.lines[i], {kLineSize, palette::kBody},
                {kMargin, lineTop(i) + kLineBaseline, width});
    }
    if (page.picture.empty()) return;
    addPicture(items, page.picture, kPicture, Fit::Crop);
    addBoxItem(items, kPicture, kPictureRadius, palette::kBorder, kBorderWidth);
}

void addProgressBar(DisplayList& items, const MenuModel& page) {
    Box bar{kMargin, lineTop(page.lines.size()) + kProgressDrop, widthBesidePicture(page),
            kProgressHeight};
    addBoxItem(items, bar, bar.h / 2, palette::kBorder);
    // The filled part is at least as wide as it is high, so its round ends keep their shape. In a
    // bar 554 wide, half gives 277, and 0.01 gives 14 instead of 5.54. Progress above 1 just fills
    // the bar.
    bar.w = std::max(bar.h, bar.w * std::min(page.progress, 1.f));
    addBoxItem(items, bar, bar.h / 2, palette::kAccent);
}

// Fill, border and detail colour all depend on this one test, so they change together. A disabled
// entry stays unfilled even when selected.
bool isFilled(const MenuEntry& entry) {
    return entry.selected && entry.enabled;
}

uint32_t buttonColor(const MenuEntry& entry) {
    if (!isFilled(entry)) return palette::kButton;
    return entry.danger ? palette::kDanger : palette::kAccent;
}

// The order matters: a disabled entry is dim even if it is selected or dangerous. Danger colours
// the text only while the button is unfilled; once filled, the background carries it and the text
// takes the colour meant for accents.
uint32_t labelColor(const MenuEntry& entry) {
    if (!entry.enabled) return palette::kDim;
    if (entry.selected) return palette::kOnAccent;
    return entry.danger ? palette::kDanger : palette::kHeadline;
}

TextStyle labelStyle(const MenuEntry& entry) {
    return {kLabelSize, labelColor(entry), entry.selected ? Weight::ExtraBold : Weight::Bold};
}

void addThumbnailRow(DisplayList& items, const MenuEntry& entry, const Box& button) {
    Box frame = button.inset(kThumbnailMargin);
    // The width follows from the height: a frame 72 high is 96 wide. The frame is drawn without a
    // picture too, so the texts of all such rows start at the same place.
    frame.w = std::round(frame.h * kThumbnailAspect);
    addBoxItem(items, frame, kThumbnailRadius, palette::kBorder);
    if (!entry.picture.empty()) {
        addPicture(items, entry.picture, frame, Fit::Crop);
        // Pictures can't be clipped, so a ring in the button's colour rounds the corners.
        addBoxItem(items, frame.inset(-kThumbnailMask / 2), kThumbnailRadius + kThumbnailMask / 2,
                   buttonColor(entry), kThumbnailMask);
    }

    const float x = frame.right() + kThumbnailGap;
    const float width = button.right() - kButtonPadding - x;
    addText(items, entry.label, labelStyle(entry), {x, button.y + kRowLabelBaseline, width});
    if (entry.detail.empty()) return;
    addText(items, entry.detail, {kSmallTextSize, palette::kBody},
            {x, button.y + kRowDetailBaseline, width});
}

// A detail splits the button, with the label at the left and the detail at the right, each limited
// to its share of the width. Without a detail, the label is centred on a half-width button and
// stays at the left on a full one.
void addButtonTexts(DisplayList& items, const MenuEntry& entry, const Box& button) {
    const float baseline = button.y + button.h / 2 + kLabelDrop;
    TextPlace label{button.x + kButtonPadding, baseline, button.w - 2 * kButtonPadding};
    if (!entry.detail.empty()) {
        label.maxWidth = kLabelShare * button.w;
    } else if (entry.halfWidth) {
        label = {button.x + button.w / 2, baseline, button.w - kButtonPadding, Align::Centre};
    }
    addText(items, entry.label, labelStyle(entry), label);
    if (entry.detail.empty()) return;
    addText(items, entry.detail,
            {kSmallTextSize, isFilled(entry) ? kDetailOnAccent : palette::kBody},
            {button.right() - kButtonPadding, baseline - kDetailRise, kDetailShare * button.w,
             Align::Right});
}

void addButton(DisplayList& items, const MenuEntry& entry, const Box& button) {
    addBoxItem(items, button, kButtonRadius, buttonColor(entry));
    if (!isFilled(entry)) {
        // Moved in by half its width, the stroke doesn't reach past the button's edge.
        addBoxItem(items, button.inset(kBorderWidth / 2), kButtonRadius, palette::kBorder,
                   kBorderWidth);
    }
    if (entry.thumbnailRow) {
        addThumbnailRow(items, entry, button);
    } else {
        addButtonTexts(items, entry, button);
    }
}

} // namespace

// This is also where the first button starts. Two lines alone give 134 + 92 + 22 = 248, and a
// progress bar adds 40.
float menuContentHeight(const MenuModel& page) {
    const float height =
        lineTop(page.lines.size()) + (page.hasProgress() ? kProgressBlock : 0) + kContentGap;
    return page.picture.empty() ? height : std::max(height, kMinContentWithPicture);
}

// Gives one rectangle for each entry, in the same order. Half, half, full, half land in rows 1, 1,
// 2 and 3. A full-width entry after a lone half-width one starts a new row and leaves the space
// beside that one empty.
std::vector<ButtonRect> layoutMenuButtons(const MenuModel& page) {
    std::vector<ButtonRect> buttons;
    float y = menuContentHeight(page);
    bool halfRowFree = false;
    for (const MenuEntry& entry : page.entries) {
        if (entry.halfWidth && halfRowFree) {
            const ButtonRect left = buttons.back();
            buttons.push_back({left.right() + kGap, left.y, left.w, left.h});
            halfRowFree = false;
        } else {
            const float width = entry.halfWidth ? kHalfButtonWidth : kFullButtonWidth;
            buttons.push_back({kMargin, y, width, kButtonHeight});
            halfRowFree = entry.halfWidth;
            // `y` moves on as soon as a row is started, which is why the right half copies its
            // height on the page from its neighbour.
            y += kButtonHeight + kGap;
        }
    }
    return buttons;
}

// A button that ends exactly on the footer line still fits, and an empty list does too.
bool buttonsFitAboveFooter(std::span<const ButtonRect> buttons) {
    return std::ranges::none_of(
        buttons, [](const ButtonRect& button) { return button.bottom() > kFooterLine; });
}

float menuPageHeight(const MenuModel& page, std::span<const ButtonRect> buttons) {
    // The gap only parts the content from the buttons, so it doesn't count on a page without
    // buttons.
    float bottom = menuContentHeight(page) - kContentGap;
    for (const ButtonRect& button : buttons) {
        bottom = std::max(bottom, button.bottom());
    }
    const float height = std::ceil(bottom + (page.hint.empty() ? kMargin : kFootWithHint));
    // Two lines and a hint without buttons give 226 + 80 = 306. With one line the sum is 260, and
    // the minimum of 300 applies.
    return std::clamp(height, kMinPageHeight, float(kMenuHeight));
}

DisplayList makeMenuItems(const MenuModel& page, std::span<const ButtonRect> buttons) {
    const float height = menuPageHeight(page, buttons);
    DisplayList items;
    addFramedSheet(items, kMenuWidth, height, kPageRadius, palette::kMenuBackground);
    addTitle(items, page.title);
    addLinesAndPicture(items, page);
    if (page.hasProgress()) addProgressBar(items, page);
    // Stopping at the shorter list keeps the index valid in both; an entry without a rectangle
    // isn't drawn.
    for (size_t i = 0; i < std::min(page.entries.size(), buttons.size()); ++i) {
        addButton(items, page.entries[i], buttons[i]);
    }
    if (!page.hint.empty()) {
        // The hint hangs from the page's bottom edge. Unless the height was clamped, its baseline
        // lies about 80 - 36 = 44 below the lowest button.
        addText(items, page.hint, {kSmallTextSize, palette::kDim},
                {kMenuWidth / 2.f, height - kHintRise, kContentWidth, Align::Centre});
    }
    return items;
}

} // namespace quest
