#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quest {

/// What a press on a menu button asks for. The numbers appear in the log.
enum class MenuButton : int32_t {
    None = -1, ///< the pointer is on no enabled button
    NewScan = 1,
    MyScans = 2,
    ViewLocalScene = 3,
    BackToScene = 4,
    OpenSavedScan = 5,
    Home = 6,
    NewerScans = 7,
    OlderScans = 8,
    OpenScan = 9,
    SendSavedScan = 10,
    SendScan = 11,
    StartSend = 12,
    LeaveSend = 13,
    RetrySend = 14,
    SortFeatured = 15,
    SortNewest = 16,
    RetryCatalog = 17,
    OpenCard = 18,
    LeaveCard = 19,
    CancelScene = 20,
    LeaveScene = 21,
    CancelScanLoad = 22,
    AskDelete = 23,
    ConfirmDelete = 24,
    CancelDelete = 25,
    AskRename = 26,
    CancelRename = 27,
    SnapTurn = 28,
    FollowTour = 29,
    Portals = 30,
    PreviousPortals = 31,
    NextPortals = 32,
    Volume = 33,
    FirstPortalRow = 60,   ///< plus the row's place on its page
    FirstTitlePreset = 80, ///< plus the index into kTitlePresets
    FirstScanRow = 100,    ///< plus the index into the whole scan list
};

/// The scan list and the portal list both show this many rows on a page.
inline constexpr size_t kRowsPerPage = 3;

/// The titles a scan can be given: there is no keyboard in the headset.
inline constexpr std::array<const char*, 8> kTitlePresets = {
    "Living room", "Kitchen", "Bedroom", "Bathroom", "Office", "Hallway", "Outside", "Object"};

/// The button `index` places into the run of ids that starts at `first`.
constexpr MenuButton buttonAt(MenuButton first, size_t index) {
    return static_cast<MenuButton>(static_cast<size_t>(first) + index);
}

/// The inverse of buttonAt; none when `button` isn't among the `count` ids from `first` on.
constexpr std::optional<size_t> buttonIndex(MenuButton button, MenuButton first, size_t count) {
    if (button < first) return std::nullopt;
    const size_t index = static_cast<size_t>(button) - static_cast<size_t>(first);
    return index < count ? std::optional(index) : std::nullopt;
}

} // namespace quest
