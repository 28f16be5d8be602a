#pragma once

#include <string>
#include <vector>

#include "ui/MenuButton.h"

namespace quest {

/// One button of a page.
struct MenuEntry {
    MenuButton id = MenuButton::None;
    std::string label;
    std::string detail;        ///< a second, smaller text
    bool selected = false;     ///< the page's main action, or the current choice
    bool enabled = true;       ///< a disabled button can't be hovered or pressed
    bool halfWidth = false;    ///< two such buttons in succession share a row
    bool thumbnailRow = false; ///< a list row with `picture` at its left
    std::string picture;
    bool danger = false; ///< it destroys something

    bool equals(const MenuEntry& other) const;
};

/// One page of the menu: what it says, not where.
struct MenuModel {
    static constexpr float kNoProgress = -1;

    std::string title;
    std::vector<std::string> lines;
    std::vector<MenuEntry> entries;
    std::string hint;             ///< a small line at the foot
    float progress = kNoProgress; ///< 0 to 1
    std::string picture;          ///< drawn at the right of the lines
    bool shown = false;           ///< false on screens without a menu

    bool hasProgress() const { return progress >= 0; }

    /// True when both look the same. `shown` isn't compared.
    bool equals(const MenuModel& other) const;
};

} // namespace quest
