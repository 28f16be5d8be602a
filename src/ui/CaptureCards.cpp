/*
 * Turns the state of a scan into what the user reads: lines of text for a status card, and drawing
 * items for the display shown during a scan. The card's lines are chosen by the capture state,
 * with one closing hint added to them all. The display first settles its texts from the warning
 * and the coverage grid, then appends background, ring, texts and legend in that order, since
 * later items cover earlier ones. Nothing is kept between calls, so each result depends on the
 * arguments alone.
 */
#include "ui/CaptureCards.h"

#include <cmath>

#include "base/Text.h"
#include "base/Vec3.h"
#include "ui/CardLines.h"
#include "ui/TextFormat.h"

namespace quest {
namespace {

using mrd::ui::DisplayList;

constexpr float kAdviceSize = 36;

// The ring at the display's left
constexpr float kRingX = 140;
// With a cell's radius added, the ring reaches 103 from its centre: from 37 to 243 across, which
// leaves 33 before the text column. Its height needs at least 206.
constexpr float kRingRadius = 88;
constexpr float kCellRadius = 15;
constexpr float kCellHoleRadius = 9;

// The column of text beside it
constexpr float kTextLeft = 276;
constexpr float kRightMargin = 40;
constexpr float kStatusIndent = 40;
constexpr float kStatusDotRadius = 13;
constexpr float kStatusDotY = 56;
// Counted in bytes, so a character outside ASCII counts more than once.
constexpr size_t kLongAdviceBytes = 38;
constexpr float kLongAdviceSize = 32;

constexpr float kLegendY = 224;
constexpr float kLegendDotRadius = 10;
constexpr float kLegendIndent = 28;
constexpr float kLegendSpacing = 50;

StatusLine strongLine(std::string text) {
    return {.text = std::move(text), .size = 40, .color = palette::kHeadline};
}

std::string scanningText(const CaptureStatus& capture) {
    return "Scanning  " + formatDuration(capture.seconds);
}

// The percentage is cut, not rounded: a progress of 0.456 reads as 45%. At exactly 0 the hint
// explains the wait instead.
std::vector<StatusLine> trackingLostLines(const CaptureStatus& capture) {
    return {
        headline("Tracking lost", palette::kDanger),
        strongLine(capture.standing ? "Stand up and look around the room"
                                    : "Look around the room, slowly"),
        hintLine(capture.relocateProgress > 0
                     ? mrd::format("Finding the room… %d%%", int(100 * capture.relocateProgress))
                     : "The scan carries on when the headset knows where it is")};
}

std::vector<StatusLine> stateLines(const CaptureStatus& capture) {
    switch (capture.state) {
        case CaptureState::AskingForCamera:
            return {headline("Allow camera access to scan", palette::kAmber),
                    bodyLine("Answer the prompt; the scan starts after", kAdviceSize)};
        case CaptureState::CameraFailed:
            return {headline("The cameras can't be used", palette::kDanger),
                    bodyLine("Restart the app, then start a new scan.", kAdviceSize)};
        case CaptureState::StartingCamera:
            return {headline("Starting the cameras", palette::kAmber),
                    bodyLine("Keep still for a moment", kAdviceSize)};
        case CaptureState::Paused:
            return {headline("Scan paused", palette::kAmber),
                    bodyLine(mrd::format("%d photos so far", kPhotosPerFrame * capture.frames),
                             kAdviceSize)};
        case CaptureState::TrackingLost: return trackingLostLines(capture);
        case CaptureState::Idle:
        case CaptureState::Scanning:
            return {headline(scanningText(capture), palette::kAccent),
                    strongLine(photoCountText(capture.frames, capture.depthFrames))};
    }
    // Reached only by a state without a case above; the card then holds just the closing hint.
    return {};
}

uint32_t cellColor(const CoverageCell& cell) {
    if (!cell.seen()) return palette::kDim;
    // Multiplied out to avoid a fraction: of a total of 8, 6 done gives 24 >= 24 and is green,
    // while 5 gives 20 and is not.
    const bool threeQuartersDone = 4 * cell.done >= 3 * cell.total();
    if (threeQuartersDone) return palette::kGreen;
    // A tie goes to amber. These colours must agree with the labels in addLegend.
    return cell.need > cell.more ? palette::kAccent : palette::kAmber;
}

void addCoverageRing(DisplayList& items, float centreY, const CoverageGrid& grid) {
    for (size_t i = 0; i < kCoverageDirections; ++i) {
        // Cell 0 is at the top, where the needle points, and the angle grows clockwise: a quarter
        // turn gives x = 140 + 88 = 228 at the centre's height.
        const float angle = float(i) * 2 * mrd::kPi / kCoverageDirections;
        const float x = kRingX + kRingRadius * std::sin(angle);
        const float y = centreY - kRingRadius * std::cos(angle);
        addCircleItem(items, x, y, kCellRadius, cellColor(grid[i]));
        // A smaller disc in the surface colour covers the middle, which leaves a dim ring 6 wide.
        if (!grid[i].seen()) addCircleItem(items, x, y, kCellHoleRadius, palette::kSurface);
    }
    // The user, with a needle that points ahead
    addRectItem(items, kRingX - 3, centreY - 40, 6, 34, 3, palette::kHeadline);
    // Drawn after the needle to cover its foot, which ends 6 above the centre, within this dot's
    // radius of 10.
    addCircleItem(items, kRingX, centreY, 10, palette::kHeadline);
}

struct HudTexts {
    std::string status;
    std::string counts;
    std::string advice;
};

HudTexts hudTexts(const CaptureStatus& capture, const CoverageGrid& grid) {
    const CoverageCell& room = grid[kRoomCell];
    // The percentage waits until the room's total reaches kMinRoomCoverage; before that the line
    // gives only the photo counts.
    const std::string counts =
        room.total() < kMinRoomCoverage
            ? photoCountText(capture.frames, capture.depthFrames)
            : mrd::format("%d photos  ·  %d%% done around you", kPhotosPerFrame * capture.frames,
                          room.percent(room.done));
    if (capture.warning == CaptureWarning::None) {
        return {scanningText(capture), counts, scanGuidanceText(grid)};
    }
    if (capture.warning == CaptureWarning::TooDark) {
        return {"Too dark", counts, "Turn on a light or move somewhere brighter"};
    }
    // Any other warning ends here, and its reason takes the place of the counts.
    return {"Move slower", "Photos are blurring.", "Turn your head more slowly"};
}

// Draws one entry of the legend at `x`, and moves `x` past it.
void addLegendRow(DisplayList& items, float& x, uint32_t color, bool hollow, const char* label,
                  float labelWidth) {
    const float dotX = x + kLegendDotRadius;
    addCircleItem(items, dotX, kLegendY, kLegendDotRadius, color);
    if (hollow) addCircleItem(items, dotX, kLegendY, kLegendDotRadius / 2, palette::kSurface);
    addTextItem(items, x + kLegendIndent, kLegendY + 9, label, 26, palette::kBody, false,
                labelWidth);
    // The spacing is counted from the dot's left edge and so includes the label's indent: "Done"
    // starts at 276 + 28 = 304 and has 70, and the next dot begins at 276 + 70 + 50 = 396, a gap
    // of 22.
    x += labelWidth + kLegendSpacing;
}

void addLegend(DisplayList& items, float right) {
    float x = kTextLeft;
    addLegendRow(items, x, palette::kGreen, false, "Done", 70);
    addLegendRow(items, x, palette::kAmber, false, "More angles", 154);
    addLegendRow(items, x, palette::kAccent, false, "Needs a photo", 186);
    // The last label gets what is left of the column. The three rows before it bring x to 836, so
    // this label starts at 864 and `right` must lie beyond that.
    addLegendRow(items, x, palette::kDim, true, "Not seen", right - x - kLegendIndent);
}

} // namespace

std::vector<StatusLine> makeCaptureCardLines(const CaptureStatus& capture) {
    std::vector<StatusLine> lines = stateLines(capture);
    lines.push_back(hintLine("Menu button, or look at your palm and pinch: finish and save"));
    return lines;
}

DisplayList makeScanHudItems(float width, float height, const CaptureStatus& capture,
                             const CoverageGrid& grid) {
    const HudTexts texts = hudTexts(capture, grid);
    const float right = width - kRightMargin;
    // A width of 1000 gives a right edge of 960 and a column of 684; the status line, indented
    // past its dot, has 644 of it.
    const float column = right - kTextLeft;

    DisplayList items;
    addCardBackground(items, width, height, height);
    addCoverageRing(items, height / 2, grid);

    addCircleItem(items, kTextLeft + kStatusDotRadius, kStatusDotY, kStatusDotRadius,
                  capture.warning == CaptureWarning::None ? palette::kAccent : palette::kAmber);
    addTextItem(items, kTextLeft + kStatusIndent, 72, texts.status, 46, palette::kHeadline, true,
                column - kStatusIndent);
    addTextItem(items, kTextLeft, 122, texts.counts, 32, palette::kBody, false, column);
    // The advice to turn on a light has 42 bytes and takes the smaller size; the one to turn more
    // slowly has 26 and keeps the normal one.
    addTextItem(items, kTextLeft, 178, texts.advice,
                texts.advice.size() > kLongAdviceBytes ? kLongAdviceSize : kAdviceSize,
                palette::kHeadline, true, column);
    addLegend(items, right);
    addTextItem(items, kTextLeft, 290, "Finish: Menu button, or look at your palm and pinch", 28,
                palette::kDim, false, column);
    return items;
}

} // namespace quest
