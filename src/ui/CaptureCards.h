#pragma once

#include <vector>

#include "ui/CaptureStatus.h"
#include "ui/CardLayout.h"
#include "ui/PanelItem.h"

// What the headset edition shows while it captures a scan. Here only review mode draws them.
namespace quest {

std::vector<StatusLine> makeCaptureCardLines(const CaptureStatus& capture);

/// The capture display for a panel of that size in pixels: a ring that shows how well each
/// direction is covered, beside the counts and what to do next.
mrd::ui::DisplayList makeScanHudItems(float width, float height, const CaptureStatus& capture,
                                      const CoverageGrid& grid);

} // namespace quest
