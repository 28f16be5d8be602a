#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "measure/ReviewPanel.h"

namespace quest {

/// A panel after drawing.
struct ReviewResult {
    ReviewPanel panel;
    std::vector<mrd::ui::TextRun> runs;
    bool saved = false; ///< its PNG file was written
};

/// Hidden panels count nowhere.
struct ReviewStats {
    int32_t panels = 0;
    int32_t drawn = 0;
    int32_t shortened = 0; ///< texts
    int32_t outside = 0;   ///< texts that reach beyond their card
};

ReviewStats countReviewStats(std::span<const ReviewResult> results);

/// For each panel: how large it looks in the headset, its smallest text, and every text that was
/// shortened or reaches beyond the card.
std::string formatReviewReport(std::span<const ReviewResult> results,
                               const std::string& deviceLine);

} // namespace quest
