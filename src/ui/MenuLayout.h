#pragma once

#include <span>
#include <vector>

#include "ui/Box.h"
#include "ui/MenuModel.h"
#include "ui/PanelItem.h"

// Where the parts of a menu page lie, in pixels of its panel: x to the right, y downwards.
namespace quest {

inline constexpr int kMenuWidth = 1024;
inline constexpr int kMenuHeight = 920; ///< of the panel; a page covers as much as it needs
inline constexpr float kMenuWidthMeters = 0.667f;

inline constexpr float kFullButtonWidth = 912;
inline constexpr float kHalfButtonWidth = 442;
inline constexpr float kButtonHeight = 104;
inline constexpr float kButtonRadius = 32;

using ButtonRect = Box;

/// The height of the title, lines, progress bar and picture, which is where the buttons start.
float menuContentHeight(const MenuModel& page);

/// One rectangle per entry, in the page's order.
std::vector<ButtonRect> layoutMenuButtons(const MenuModel& page);

/// False when a button reaches into the room kept for the hint at the foot of the panel.
bool buttonsFitAboveFooter(std::span<const ButtonRect> buttons);

/// At most kMenuHeight, whatever the page holds.
float menuPageHeight(const MenuModel& page, std::span<const ButtonRect> buttons);

/// The display list of the whole page.
mrd::ui::DisplayList makeMenuItems(const MenuModel& page, std::span<const ButtonRect> buttons);

} // namespace quest
