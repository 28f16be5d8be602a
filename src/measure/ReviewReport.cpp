/*
 * Turns the painted results into counts and into the text of the report. Both use the same two
 * tests on each text, so the totals in the heading agree with the lines listed below it. Hidden
 * panels get one line of their own and are left out of the totals.
 */
#include "measure/ReviewReport.h"

#include <algorithm>

#include "base/Text.h"

namespace quest {
namespace {

using mrd::ui::TextRun;

constexpr float kDpPerDegree = 16;

// The painter reports the text it was given and the text it drew; any difference counts as
// shortening.
bool isShortened(const TextRun& run) {
    return run.shown != run.text;
}

std::string sizeLine(const ReviewResult& result) {
    const ReviewPanel& panel = result.panel;
    // Without texts, min_element would return the end, which must not be dereferenced, so the size
    // is then 0.
    const float smallest =
        result.runs.empty() ? 0 : std::ranges::min_element(result.runs, {}, &TextRun::size)->size;
    // The dp figure is the angle of the font size times 16: a text that spans 0.9 degrees is 14.4
    // dp.
    return mrd::format(
        "%s  %d x %d px, %.1f deg wide at %.2f m, smallest text %.0f px = %.1f dp%s\n",
        panel.id.c_str(), panel.width, panel.height, panel.degreesAcross(float(panel.width)),
        panel.distanceM, smallest, panel.degreesAcross(smallest) * kDpPerDegree,
        result.saved ? "" : "  NOT DRAWN");
}

std::string panelReport(const ReviewResult& result) {
    const ReviewPanel& panel = result.panel;
    if (panel.hidden) return panel.id + "  (the menu hides here: nothing drawn)\n";

    std::string text = sizeLine(result);
    for (const std::string& note : panel.notes) {
        text += "  note: " + note + "\n";
    }
    // A text can be both shortened and outside, and then gets two lines.
    for (const TextRun& run : result.runs) {
        if (isShortened(run)) {
            text += "  shortened: \"" + run.text + "\" -> \"" + run.shown + "\"\n";
        }
        if (panel.runOutsideCard(run)) {
            text +=
                mrd::format("  outside its card: \"%s\" (x %.0f to %.0f, baseline %.0f, %.0f px)\n",
                            run.shown.c_str(), run.left, run.right, run.baseline, run.size);
        }
    }
    return text;
}

} // namespace

ReviewStats countReviewStats(std::span<const ReviewResult> results) {
    ReviewStats stats;
    for (const ReviewResult& result : results) {
        if (result.panel.hidden) continue;
        ++stats.panels;
        // Adds 1 for true and 0 for false, as do the two sums below. Texts count even when their
        // panel couldn't be saved.
        stats.drawn += result.saved;
        for (const TextRun& run : result.runs) {
            stats.shortened += isShortened(run);
            stats.outside += result.panel.runOutsideCard(run);
        }
    }
    return stats;
}

std::string formatReviewReport(std::span<const ReviewResult> results,
                               const std::string& deviceLine) {
    const ReviewStats stats = countReviewStats(results);
    // The heading is the headset edition's, word for word; the second line tells them apart.
    std::string text = mrd::format(
        "Meridel Quest screens, drawn by Android's Canvas in review mode\n"
        "%s\n"
        "%d panels, %d drawn; %d string(s) shortened to fit; %d reaching outside a card.\n"
        "Widths are Android's own (Paint.measureText); heights are estimated from the font size.\n"
        "Meta: 16 dp is a degree; text at least 14 dp, 18 dp to read comfortably.\n\n",
        deviceLine.c_str(), stats.panels, stats.drawn, stats.shortened, stats.outside);
    for (const ReviewResult& result : results) {
        text += panelReport(result);
    }
    return text;
}

} // namespace quest
