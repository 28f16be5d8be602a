/*
 * Turns a fixture into a panel: its kind picks the size and viewing distance, then the matching
 * interface builder supplies the items to draw. Problems found during layout become notes and
 * don't stop the panel from being made. The finished panel also answers two questions for the
 * report, whether a painted text leaves its card and how wide a length looks to the user. Both
 * work from the pixel size, width in metres and distance that makeReviewPanel sets.
 */
#include "measure/ReviewPanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Vec3.h"
#include "ui/CaptureCards.h"
#include "ui/Cards.h"
#include "ui/MenuLayout.h"
#include "ui/MenuPages.h"
#include "ui/PanelSize.h"
#include "ui/PointerLooks.h"

namespace quest {
namespace {

using mrd::ui::DisplayList;
using mrd::ui::PanelItem;

struct PanelShape {
    PanelSize size;
    float distanceM;
};

constexpr float kLabelDistance = 1.5f;

constexpr PanelShape kMenuShape{{kMenuWidth, kMenuHeight, kMenuWidthMeters}, 1};
constexpr PanelShape kCardShape{kStatusPanelSize, 1};
// The label's width is multiplied by its distance, so the angle it spans doesn't depend on
// kLabelDistance: the distance cancels out in degreesAcross.
constexpr PanelShape kLabelShape{
    {kHomeLabelSize.width, kHomeLabelSize.height, kLabelDistance* kHomeLabelSize.widthMeters},
    kLabelDistance};

// Where on its button the cursor is drawn: off the label, so that both can be judged.
constexpr float kCursorAcross = 0.72f;
constexpr float kCursorDown = 0.56f;

// The painter reports no heights; these fractions of the font size stand in.
constexpr float kAscent = 0.8f;
// With these, a text of 20 px reaches from 16 px above its baseline to 4.4 px below it.
constexpr float kDescent = 0.22f;
// In pixels; a text may stick out by this much before it is reported.
constexpr float kEdgeTolerance = 0.5f;

// Scales about the origin of `source` and shifts afterwards: with a scale of 0.5 and a `dx` of
// 100, an x of 10 becomes 105. Each item is copied, so `source` is left as it was.
void appendTransformedItems(DisplayList& target, const DisplayList& source, float dx, float dy,
                            float scale) {
    for (PanelItem item : source) {
        item.x = item.x * scale + dx;
        item.y = item.y * scale + dy;
        // Font size, corner radius and stroke have to scale along with the box, or the shape would
        // lose its proportions.
        for (float* length : {&item.w, &item.h, &item.radius, &item.size, &item.stroke}) {
            *length *= scale;
        }
        target.push_back(std::move(item));
    }
}

// In the headset these are quads of their own over the page.
void addPointer(DisplayList& items, const ButtonRect& button, bool pressed) {
    // The highlight is larger than the button by a margin, so it starts that much further left and
    // up. It is added after the page's items and before the cursor, which puts the cursor on top.
    appendTransformedItems(items, makeButtonHighlightItems(button.w, pressed),
                           button.x - kHighlightMargin, button.y - kHighlightMargin, 1);
    // The cursor's size in metres, turned into pixels of the menu page.
    constexpr float kDrawnSize = kCursorMeters / kMenuWidthMeters * kMenuWidth;
    // Half the drawn size is taken off to centre the cursor on its point. On a button at x 100
    // that is 200 wide, the centre is at 100 + 0.72 * 200 = 244.
    appendTransformedItems(
        items, makeCursorItems(pressed), button.x + kCursorAcross * button.w - kDrawnSize / 2,
        button.y + kCursorDown * button.h - kDrawnSize / 2, kDrawnSize / kCursorSize);
}

void layOutMenu(ReviewPanel& panel, const ReviewFixture& fixture) {
    const MenuModel page = buildMenuModel(fixture.menuState);
    // A hidden page returns without items, and drawPanels skips it.
    if (!page.shown) {
        panel.hidden = true;
        panel.notes.push_back("the menu hides here");
        return;
    }
    const std::vector<ButtonRect> buttons = layoutMenuButtons(page);
    panel.items = makeMenuItems(page, buttons);
    if (!buttonsFitAboveFooter(buttons)) panel.notes.push_back("buttons run into the footer");
    // An index past the last button draws no pointer and leaves no note.
    if (fixture.hoverIndex >= 0 && fixture.hoverIndex < std::ssize(buttons)) {
        addPointer(panel.items, buttons[size_t(fixture.hoverIndex)], fixture.pressed);
    }
}

// ScanHud has no shape of its own and shares the card's.
PanelShape shapeOf(ReviewFixture::Kind kind) {
    if (kind == ReviewFixture::Kind::Menu) return kMenuShape;
    return kind == ReviewFixture::Kind::Label ? kLabelShape : kCardShape;
}

} // namespace

// Tests against the overlap of card and panel, so a card that is larger than the panel can't
// excuse a text that is cut off. Without any rectangle the whole panel is the card. For a card at
// the top edge, a 20 px text with its baseline at 15 begins at -1 and is outside; at 16 it begins
// at 0 and fits.
bool ReviewPanel::runOutsideCard(const mrd::ui::TextRun& run) const {
    const auto rect = std::ranges::find(items, mrd::ui::ItemKind::Rect, &PanelItem::kind);
    const Box panel{0, 0, float(width), float(height)};
    const Box card = rect == items.end() ? panel : Box{rect->x, rect->y, rect->w, rect->h};
    return run.left < std::max(card.x, panel.x) - kEdgeTolerance ||
           run.right > std::min(card.right(), panel.right()) + kEdgeTolerance ||
           run.baseline - kAscent * run.size < std::max(card.y, panel.y) - kEdgeTolerance ||
           run.baseline + kDescent * run.size >
               std::min(card.bottom(), panel.bottom()) + kEdgeTolerance;
}

// Needs `referencePx` and `distanceM` above 0, which a default-made panel doesn't have. The length
// is taken as centred before the eye: 1 m at a distance of 1 m is 2 * atan(0.5), about 53 degrees.
// Half the length gives about 28, not half the angle.
float ReviewPanel::degreesAcross(float pixels) const {
    const float meters = pixels * widthM / referencePx;
    return mrd::toDegrees(2 * std::atan(meters / 2 / distanceM));
}

ReviewPanel makeReviewPanel(const ReviewFixture& fixture) {
    const PanelShape shape = shapeOf(fixture.kind);
    const auto width = float(shape.size.width);
    const auto height = float(shape.size.height);
    ReviewPanel panel{.id = fixture.id,
                      .width = int32_t(shape.size.width),
                      .height = int32_t(shape.size.height),
                      .referencePx = width,
                      .widthM = shape.size.widthMeters,
                      .distanceM = shape.distanceM};
    switch (fixture.kind) {
        case ReviewFixture::Kind::Menu: layOutMenu(panel, fixture); break;
        case ReviewFixture::Kind::Card:
            panel.items = layoutCardLines(width, height, fixture.lines);
            // The card is laid out either way; this only adds the note.
            if (cardContentHeight(height, fixture.lines) > height) {
                panel.notes.push_back("lines run off the card");
            }
            break;
        case ReviewFixture::Kind::ScanHud:
            panel.items = makeScanHudItems(width, height, fixture.capture, fixture.coverage);
            break;
        case ReviewFixture::Kind::Label:
            panel.items = makeSceneLabelItems(width, height, fixture.labelTitle,
                                              fixture.labelAuthor, fixture.labelViews);
            break;
    }
    return panel;
}

std::vector<ReviewPanel> buildReviewPanels() {
    std::vector<ReviewPanel> panels;
    for (const ReviewFixture& fixture : makeReviewFixtures()) {
        panels.push_back(makeReviewPanel(fixture));
    }
    return panels;
}

} // namespace quest
