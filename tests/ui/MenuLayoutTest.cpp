/*
 * Checks how a menu page becomes button boxes, a page height and display items. layoutMenuButtons
 * runs first, and its boxes feed both makeMenuItems and menuPageHeight; the helpers here chain
 * these calls so that the boxes belong to the same page. The tests then look items up by text or
 * by their place in the list, which makes the drawing order part of what is checked. The last test
 * covers page equality, not layout.
 */
#include "ui/MenuLayout.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <tuple>

#include "ui/Palette.h"

namespace quest {
namespace {

using mrd::ui::Align;
using mrd::ui::DisplayList;
using mrd::ui::PanelItem;
using testing::ElementsAre;

DisplayList itemsOf(const MenuModel& page) {
    return makeMenuItems(page, layoutMenuButtons(page));
}

float heightOf(const MenuModel& page) {
    return menuPageHeight(page, layoutMenuButtons(page));
}

PanelItem itemNamed(const MenuModel& page, const std::string& text) {
    const DisplayList items = itemsOf(page);
    // For a text that isn't there, find gives the end and at() throws, so a missing item fails the
    // test instead of reading past the list.
    return items.at(size_t(std::ranges::find(items, text, &PanelItem::text) - items.begin()));
}

TEST(MenuLayout, PairsHalfButtonsThatFollowEachOther) {
    const MenuEntry half{.halfWidth = true}, full;
    // Two halves and their gap fill a full row: 442 + 28 + 442 = 912. The third half has a full
    // button after it and stays alone, and the last one starts a new row instead of filling that
    // space. Rows are 104 + 28 = 132 apart.
    EXPECT_THAT(layoutMenuButtons({.entries = {half, half, half, full, half}}),
                ElementsAre(Box{56, 156, 442, 104}, Box{526, 156, 442, 104}, Box{56, 288, 442, 104},
                            Box{56, 420, 912, 104}, Box{56, 552, 442, 104}));
}

TEST(MenuLayout, GrowsWithItsContentWithinThePanel) {
    EXPECT_EQ(menuContentHeight({.lines = {"a"}, .progress = 0}), 242);
    EXPECT_EQ(menuContentHeight({.lines = {"a"}, .picture = "p"}), 380);
    EXPECT_EQ(heightOf({.lines = {"a"}}), 300);
    // The entries are full width by default, so three of them take three rows.
    EXPECT_EQ(heightOf({.lines = {"a"}, .entries = std::vector<MenuEntry>(3), .hint = "h"}), 650);

    MenuModel page{.lines = {"a"}, .entries = std::vector<MenuEntry>(5)};
    EXPECT_TRUE(buttonsFitAboveFooter(layoutMenuButtons(page)));
    // One more text line pushes the fifth row into the footer, and the page height stays at the
    // panel's 920.
    page.lines.push_back("b");
    EXPECT_FALSE(buttonsFitAboveFooter(layoutMenuButtons(page)));
    EXPECT_EQ(heightOf(page), 920);
}

TEST(MenuLayout, KeepsTheProgressFillOnItsTrack) {
    // The track is 912 wide, so 0.5 fills 456. Zero still shows a stub of 14, and values above 1
    // stop at the full track. The fill is the last item of such a page.
    for (const auto& [progress, width] : {std::pair{0.f, 14.f}, {0.5f, 456.f}, {1.7f, 912.f}}) {
        EXPECT_EQ(itemsOf({.progress = progress}).back().w, width);
    }
    // A picture narrows the track, so even a complete fill is shorter than 912.
    EXPECT_LT(itemsOf({.progress = 1, .picture = "x"}).back().w, 912);
}

TEST(MenuLayout, ColoursAButtonByItsState) {
    const struct {
        MenuEntry entry;
        uint32_t background, label;
    } cases[] = {
        {{}, palette::kButton, palette::kHeadline},
        {{.selected = true}, palette::kAccent, palette::kOnAccent},
        {{.selected = true, .enabled = false}, palette::kButton, palette::kDim},
        {{.danger = true}, palette::kButton, palette::kDanger},
        {{.selected = true, .danger = true}, palette::kDanger, palette::kOnAccent},
    };
    // An empty page yields just the items that precede the buttons, so its size is the index of
    // the first button's background.
    const size_t firstOfButton = itemsOf({}).size();
    for (const auto& c : cases) {
        const DisplayList items = itemsOf({.entries = {c.entry}});
        EXPECT_EQ(items.at(firstOfButton).color, c.background);
        EXPECT_EQ(items.back().color, c.label);
    }
}

TEST(MenuLayout, GivesEachTextItsOwnRoom) {
    const MenuModel page{.title = "title",
                         .lines = {"line"},
                         .entries = {{.label = "label", .detail = "detail"},
                                     {.label = "half", .halfWidth = true},
                                     {.label = "row", .thumbnailRow = true}},
                         .picture = "picture"};
    const struct {
        const char* text;
        float x, baseline, maxWidth;
        Align align = Align::Left;
    } cases[] = {
        {"title", 138, 104, 830},
        {"line", 56, 168, 554},
        {"label", 88, 445, 0.58f * 912},
        {"detail", 936, 443, 0.38f * 912, Align::Right},
        {"half", 277, 577, 410, Align::Centre},
        {"row", 199, 690, 737},
    };
    for (const auto& c : cases) {
        const PanelItem item = itemNamed(page, c.text);
        EXPECT_EQ(std::tie(item.x, item.y, item.maxWidth, item.align),
                  std::tie(c.x, c.baseline, c.maxWidth, c.align))
            << c.text;
    }
}

// A change that equality missed would leave an old page over new buttons.
TEST(MenuModel, EveryVisibleChangeMakesPagesDiffer) {
    const MenuModel page{.entries = {{}}};
    // Each entry changes one field from the default, so a field left out of the comparison fails
    // by itself. A new visible field needs a row here too.
    const MenuEntry changedEntries[] = {
        {.id = MenuButton::Home}, {.label = "x"},         {.detail = "x"},
        {.selected = true},       {.enabled = false},     {.halfWidth = true},
        {.picture = "x"},         {.thumbnailRow = true}, {.danger = true}};
    for (const MenuEntry& entry : changedEntries) {
        EXPECT_FALSE(page.equals({.entries = {entry}}));
    }
    // An empty line, an entry with default values and a progress of 0 all count as content.
    const MenuModel changedPages[] = {{.title = "x"}, {.lines = {""}}, {.entries = {{}}},
                                      {.hint = "x"},  {.progress = 0}, {.picture = "x"}};
    for (const MenuModel& changed : changedPages) {
        EXPECT_FALSE(changed.equals({}));
    }
    // Whether the page is shown is not part of equality.
    EXPECT_TRUE(page.equals({.entries = {{}}, .shown = true}));
}

} // namespace
} // namespace quest
