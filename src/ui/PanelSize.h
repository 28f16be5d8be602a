#pragma once

#include <cstdint>

namespace quest {

struct PanelSize {
    uint32_t width; ///< pixels
    uint32_t height;
    float widthMeters;
};

inline constexpr PanelSize kStatusPanelSize{1024, 320, 0.657f};
inline constexpr PanelSize kHotspotPopupSize{1280, 800, 0.96f};
inline constexpr PanelSize kHomeLabelSize{768, 160, 0.48f}; ///< its width for each metre away

} // namespace quest
