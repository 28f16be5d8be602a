#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CaptureStatus.h"
#include "ui/CardLayout.h"
#include "ui/MenuState.h"

namespace quest {

/// One panel that review mode draws: which builder makes it, and that builder's input.
struct ReviewFixture {
    enum class Kind : int32_t { Menu = 0, Card = 1, ScanHud = 2, Label = 3 };

    std::string id; ///< unique; names the PNG file
    Kind kind = Kind::Menu;

    // Menu
    MenuState menuState;
    int32_t hoverIndex = -1; ///< of the button under the pointer; -1 for none
    bool pressed = false;

    // Card
    std::vector<StatusLine> lines;

    // ScanHud
    CaptureStatus capture;
    CoverageGrid coverage{};

    // Label
    std::string labelTitle;
    std::string labelAuthor;
    uint64_t labelViews = 0;
};

/// Every layout of the interface, filled from sample data alone.
std::vector<ReviewFixture> makeReviewFixtures();

} // namespace quest
