/*
 * Paints the review panels one after another, saves each as a PNG and sums the run up in a text
 * report and a log line. The sample picture must be in the painter before the first panel is
 * painted, and it is taken out after the last. A panel that fails is logged and the loop goes on,
 * so the report is still written after a partial run.
 */
#include "measure/Review.h"

#include <ctime>
#include <utility>

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Log.h"
#include "measure/PngWriter.h"
#include "measure/ReviewReport.h"
#include "measure/ReviewSamples.h"
#include "ui/Painter.h"

namespace quest {
namespace {

using mrd::ui::Painter;

constexpr int kSampleWidth = 480;
constexpr int kSampleHeight = 320;

void addSamplePicture(Painter& painter) {
    const std::vector<uint8_t> png =
        mrd::encodePng(kSampleWidth, kSampleHeight, makeSamplePicture(kSampleWidth, kSampleHeight));
    if (!painter.addImage(kSamplePictureName, png)) {
        mrd::logWarning("Review: the sample picture didn't load; picture boxes stay empty");
    }
}

bool paintAndSave(Painter& painter, const std::string& folder, ReviewResult& result,
                  std::vector<uint8_t>& pixels) {
    // The painter fills `result.runs` while this reference reads the panel beside it, so the texts
    // stay in the report even if the PNG can't be saved.
    const ReviewPanel& panel = result.panel;
    if (!painter.paint(panel.width, panel.height, panel.items, pixels, &result.runs)) return false;
    // Must come between painting and encoding: encodePng takes straight alpha, and
    // half-transparent pixels would otherwise look too dark.
    unpremultiplyAlpha(pixels);
    const std::vector<uint8_t> png =
        mrd::encodePng(uint32_t(panel.width), uint32_t(panel.height), pixels);
    // An empty encoding means failure; without this test an empty file could count as a saved
    // panel.
    return !png.empty() && mrd::writeFile(folder + "/" + panel.id + ".png", png);
}

std::vector<ReviewResult> drawPanels(Painter& painter, const std::string& folder) {
    std::vector<ReviewResult> results;
    std::vector<uint8_t> pixels;
    for (ReviewPanel& panel : buildReviewPanels()) {
        // This reference holds only until the next emplace_back, which may move the results
        // elsewhere.
        ReviewResult& result = results.emplace_back(ReviewResult{std::move(panel)});
        // A hidden panel keeps its result, unsaved and without texts, so that the report can still
        // name it.
        if (result.panel.hidden) continue;
        result.saved = paintAndSave(painter, folder, result, pixels);
        if (!result.saved) {
            mrd::logWarning("Review: %s wasn't drawn or saved", result.panel.id.c_str());
        }
    }
    return results;
}

std::string deviceLine() {
    // Stays an empty string when the local time can't be had, and the line then ends after the
    // comma.
    char now[32] = "";
    if (const auto time = mrd::localTime(std::time(nullptr))) {
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", &*time);
    }
    return std::string("PC VR, ") + now;
}

} // namespace

void writeReview(Painter& painter, const std::string& folder) {
    makeDirectories(folder);
    const mrd::Clock::time_point start = mrd::Clock::now();

    addSamplePicture(painter);
    const std::vector<ReviewResult> results = drawPanels(painter, folder);
    painter.removeImage(kSamplePictureName);

    const std::string reportPath = folder + "/report.txt";
    if (!mrd::writeFile(reportPath, formatReviewReport(results, deviceLine()))) {
        mrd::logWarning("Review: can't write %s", reportPath.c_str());
    }

    const ReviewStats stats = countReviewStats(results);
    mrd::logInfo(
        "Review: %d of %d panels saved to %s in %.1f s; %d string(s) shortened, %d outside a card",
        stats.drawn, stats.panels, folder.c_str(), mrd::secondsSince(start), stats.shortened,
        stats.outside);
}

} // namespace quest
