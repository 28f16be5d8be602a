#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/ReviewFixtures.h"
#include "ui/PanelItem.h"

namespace quest {

/// A fixture laid out for drawing.
struct ReviewPanel {
    std::string id;
    int32_t width = 0; ///< pixels
    int32_t height = 0;
    float referencePx = 0; ///< this many pixels span `widthM` metres in the headset
    float widthM = 0;
    float distanceM = 0; ///< from the eye
    mrd::ui::DisplayList items;
    std::vector<std::string> notes; ///< what looked wrong while laying it out
    bool hidden = false;            ///< the menu isn't shown on this screen

    /// True when a drawn text reaches beyond the card, which is the first rectangle of `items`.
    bool runOutsideCard(const mrd::ui::TextRun& run) const;

    /// The angle that a length in pixels spans for the user.
    float degreesAcross(float pixels) const;
};

/// A menu page comes with the pointer's highlight and cursor drawn in.
ReviewPanel makeReviewPanel(const ReviewFixture& fixture);

/// The panels of all fixtures, in their order.
std::vector<ReviewPanel> buildReviewPanels();

} // namespace quest
