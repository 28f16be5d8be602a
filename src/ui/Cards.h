#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CardLayout.h"
#include "ui/PanelItem.h"
#include "ui/SendStatus.h"

// What the status panel, the hotspot popup and the home label say.
namespace quest {

/// Shown for the first seconds in a scene: what it is, and how to move.
std::vector<StatusLine> makeViewingCardLines(bool isScan, uint32_t splatCount, bool hasTour);

/// `stopNumber` counts from 1. Only the start of the first paragraph of `text` is shown.
std::vector<StatusLine> makeTourStopLines(uint32_t stopNumber, int32_t stopCount,
                                          const std::string& name, const std::string& text);

/// `hasMedia`: the hotspot has pictures, a video or a link, which the headset doesn't show.
std::vector<StatusLine> makeHotspotCardLines(const std::string& title, const std::string& body,
                                             bool hasMedia);

/// Shown while the headset's cameras look for Fernhold's pairing code.
std::vector<StatusLine> makePairingCardLines(const SendStatus& send);

/// The label over the gallery card that the user points at, for a panel of that size in pixels.
mrd::ui::DisplayList makeSceneLabelItems(float width, float height, const std::string& title,
                                         const std::string& author, uint64_t views);

} // namespace quest
