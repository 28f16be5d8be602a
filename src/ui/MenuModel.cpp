#include "ui/MenuModel.h"

#include <algorithm>

namespace quest {

bool MenuEntry::equals(const MenuEntry& other) const {
    return id == other.id && label == other.label && detail == other.detail &&
           selected == other.selected && enabled == other.enabled && halfWidth == other.halfWidth &&
           thumbnailRow == other.thumbnailRow && picture == other.picture && danger == other.danger;
}

bool MenuModel::equals(const MenuModel& other) const {
    return title == other.title && lines == other.lines && hint == other.hint &&
           progress == other.progress && picture == other.picture &&
           std::ranges::equal(entries, other.entries, &MenuEntry::equals);
}

} // namespace quest
