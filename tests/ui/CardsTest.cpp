/*
 * Calls the card builders with literal input and compares the lines or display items they return.
 * Nothing is drawn: each expectation reads plain strings, coordinates or sizes from a result. Text
 * comparisons mostly go through textsOf, which reduces a result to its strings, while the layout
 * test reads the items by position. The two capture tests start from the same evenly covered grid,
 * so a case only has to state what differs from it.
 */
#include "ui/Cards.h"

#include <gmock/gmock.h>

#include "ui/CaptureCards.h"
#include "ui/Palette.h"

namespace quest {
namespace {

using mrd::ui::DisplayList;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

constexpr char kClose[] = "Point away and pull the trigger to close";

// Of status lines or of display items.
template <class Items>
std::vector<std::string> textsOf(const Items& items) {
    // Shapes without text, such as a background or a dot, are skipped, so an index into the result
    // counts texts and not items.
    std::vector<std::string> texts;
    for (const auto& item : items) {
        if (!item.text.empty()) texts.push_back(item.text);
    }
    return texts;
}

// The recursion ends at exactly zero, so times must not be negative.
std::string repeated(const std::string& text, int times) {
    return times == 0 ? "" : text + repeated(text, times - 1);
}

CoverageGrid wellCoveredGrid() {
    CoverageGrid grid;
    // Of the 34 spots in a cell 30 are done, which gives the 88% that the scan display shows
    // below.
    grid.fill({1, 3, 30});
    return grid;
}

TEST(CardLayout, StacksLinesOnABackgroundThatFitsThem) {
    const std::vector<StatusLine> lines = {{.size = 40, .dot = palette::kGreen}, {.size = 30}};
    const DisplayList items = layoutCardLines(1024, 320, lines);
    ASSERT_EQ(items.size(), 4u);
    // The items come as background, dot, first text, second text. The dot pushes only its own line
    // to the right: that text keeps 1024 - 89.6 - 36.4 = 898 of the width, while the second starts
    // at the 44.8 margin.
    EXPECT_EQ(items[0].h, 160);
    EXPECT_FLOAT_EQ(items[1].x, 56);
    EXPECT_FLOAT_EQ(items[1].y, 75.84f - 13.6f);
    EXPECT_FLOAT_EQ(items[2].x, 44.8f + 36.4f);
    EXPECT_FLOAT_EQ(items[2].maxWidth, 1024 - 2 * 44.8f - 36.4f);
    EXPECT_FLOAT_EQ(items[3].x, 44.8f);
    EXPECT_FLOAT_EQ(items[3].y, 75.84f + 15.2f + 30);

    // An empty card still has a height of 63, and nine lines stop at the 320 passed in.
    EXPECT_EQ(layoutCardLines(1024, 320, {}).at(0).h, 63);
    EXPECT_EQ(layoutCardLines(1024, 320, std::vector(9, lines[0])).at(0).h, 320);
}

TEST(Cards, SayWhatIsShown) {
    EXPECT_THAT(textsOf(makeViewingCardLines(false, 1'240'000, true)),
                ElementsAre("Viewing the scene", "1.2M splats", HasSubstr("A and B"), testing::_));
    // Without a name the stop's number stands in for it, so the same text appears twice, and an
    // empty description adds no line.
    EXPECT_THAT(textsOf(makeTourStopLines(2, 5, "", "")),
                ElementsAre("Stop 2 of 5", "Stop 2 of 5", "A: next stop   B: previous"));
    EXPECT_THAT(textsOf(makeSceneLabelItems(768, 160, "Pier", "", 1)),
                ElementsAre("Pier", "1 view"));
    EXPECT_EQ(makePairingCardLines({.step = SendStep::LookingForCode, .pairingTick = 7})[0].text,
              "Looking for the pairing code...");
    // A frame counts as two photos, so 106 frames read as 212.
    EXPECT_EQ(makeCaptureCardLines({.state = CaptureState::Paused, .frames = 106})[1].text,
              "212 photos so far");
}

TEST(Cards, CutATourStopsTextBetweenWordsOrCharacters) {
    const auto letters = [](size_t count) { return std::string(count, 'a'); };
    // Only the first paragraph is used, and 90 bytes fit. Longer text keeps at most 87 plus three
    // dots. A space at index 40 is late enough to cut at, one at 39 is not, so there the cut falls
    // inside the word: 39 + 1 + 47 = 87. Each "é" takes two bytes, so 43 of them (86 bytes) stay
    // whole.
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {letters(90) + "\nsecond paragraph", letters(90)},
             {letters(91), letters(87) + "..."},
             {letters(39) + " " + letters(60), letters(39) + " " + letters(47) + "..."},
             {letters(40) + " " + letters(60), letters(40) + "..."},
             {repeated("é", 50), repeated("é", 43) + "..."},
         }) {
        EXPECT_EQ(makeTourStopLines(1, 2, "Hall", text).at(2).text, shown);
    }
}

TEST(Cards, FitAHotspotsParagraphsIntoThePopup) {
    EXPECT_THAT(textsOf(makeHotspotCardLines("Well", "\n \t\r\n", false)),
                ElementsAre("Well", kClose));

    const std::string body = repeated("word ", 40) + "\n\n" + repeated("more ", 40) + "\nthird";
    const auto cut = textsOf(makeHotspotCardLines("", body, true));
    // Seven body lines and two closing ones: the flag costs the body one of the eight lines it has
    // below.
    ASSERT_EQ(cut.size(), 7u + 2);
    EXPECT_THAT(cut[6], EndsWith("more…"));
    EXPECT_THAT(cut, Not(Contains(HasSubstr("third"))));

    EXPECT_EQ(makeHotspotCardLines("", repeated("a\n", 7) + "last", false).at(7).text, "last");
    // The ninth body line doesn't fit, so the eighth takes the ellipsis.
    EXPECT_EQ(makeHotspotCardLines("", repeated("a\n", 8) + "lost", false).at(7).text, "a…");
}

TEST(CaptureCards, GuideTheUserToWhatIsMissing) {
    // A case overwrites the listed cells with one value. Several cells lacking at once show which
    // advice wins: right over left for 1 and 11, the ceiling over the floor. The "10 spots" are
    // the first two counts, 4 + 6.
    const struct {
        std::vector<size_t> cells;
        CoverageCell value;
        const char* guidance;
    } cases[] = {
        {{}, {}, "Enough for a scan · more photos add detail"},
        {{kRoomCell}, {19, 0, 0}, "Look around slowly"},
        {{1, 3, 4, 5, 6, 7, 8, 9}, {}, "Turn around: nothing behind you yet"},
        {{1, 11}, {2, 0, 0}, "Turn right: nothing there yet"},
        {{2, 11}, {}, "Turn left: nothing there yet"},
        {{6}, {}, "Turn around: nothing behind you yet"},
        {{kFloorCell, kCeilingCell}, {7, 0, 5}, "Look up: the ceiling needs photos"},
        {{kFloorCell}, {7, 0, 5}, "Look down: the floor needs photos"},
        {{11}, {4, 6, 0}, "Step sideways: 10 spots ahead"},
        {{4, 5}, {4, 6, 0}, "Step sideways: 10 spots on your right"},
        {{5}, {4, 6, 0}, "Step sideways: 10 spots behind you"},
        {{10}, {4, 6, 0}, "Step sideways: 10 spots on your left"},
    };
    for (const auto& c : cases) {
        // A fresh grid for each case keeps the cells of the one before from leaking in.
        CoverageGrid grid = wellCoveredGrid();
        for (const size_t cell : c.cells) {
            grid[cell] = c.value;
        }
        EXPECT_EQ(scanGuidanceText(grid), c.guidance);
    }
}

TEST(CaptureCards, AWarningTakesThePlaceOfTheGuidance) {
    const auto firstTexts = [](CaptureWarning warning) {
        auto texts = textsOf(makeScanHudItems(
            1024, 320, {.seconds = 134, .frames = 5, .warning = warning}, wellCoveredGrid()));
        // Cutting to three leaves the rest of the display out of the comparison.
        texts.resize(3);
        return texts;
    };
    EXPECT_THAT(firstTexts(CaptureWarning::None),
                ElementsAre("Scanning  2:14", "10 photos  ·  88% done around you",
                            HasSubstr("Enough for a scan")));
    EXPECT_THAT(firstTexts(CaptureWarning::TooFast),
                ElementsAre("Move slower", "Photos are blurring.", "Turn your head more slowly"));
}

} // namespace
} // namespace quest
