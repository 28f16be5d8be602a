#pragma once

#include <cstdint>

#include "ui/MenuModel.h"
#include "ui/MenuState.h"

namespace quest {

/// The page of the state's screen; equal states give equal pages. `scanPage` receives the state's
/// scan page, pulled back to the last one while the scan list is shown.
MenuModel buildMenuModel(const MenuState& state, uint64_t* scanPage = nullptr);

} // namespace quest
