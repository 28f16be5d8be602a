#pragma once

#include "ui/MenuModel.h"
#include "ui/MenuState.h"

// The pages on the way into a gallery scene.
namespace quest {

/// A scene before it is opened, or the question before a portal.
MenuModel sceneCardPage(const MenuState& state);

MenuModel openingScenePage(const MenuState& state);
MenuModel portalsPage(const MenuState& state);

} // namespace quest
