#pragma once

#include "ui/MenuModel.h"
#include "ui/MenuState.h"

namespace quest {

/// The first page: the gallery's state, the controls of the scene shown, scans and the local scene.
MenuModel homePage(const MenuState& state);

} // namespace quest
