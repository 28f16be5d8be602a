#pragma once

#include <cstdint>

namespace quest {

/// What the user is doing, and so which page the menu shows. The numbers appear in the log.
/// Capturing, ScanSaved and SendScan belong to the headset edition: only review mode draws them.
enum class Screen : int32_t {
    Home = 0,
    Capturing = 1,
    ScanSaved = 2,
    MyScans = 3,
    ScanDetail = 4,
    DeleteScan = 5,
    RenameScan = 6,
    OpeningScan = 7,
    InScene = 8,
    SendScan = 9,
    SceneCard = 10, ///< a gallery scene before it is opened, or the question before a portal
    OpeningScene = 11,
    ScenePortals = 12,
};

/// Where the scene that the renderer holds came from.
enum class SceneSource : int32_t { None = 0, LocalFile = 1, Scan = 2, Gallery = 3 };

} // namespace quest
