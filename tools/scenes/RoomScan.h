#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Vec3.h"
#include "splat/Image.h"

namespace mrd::scenes {

/// The room's inside. Its sides lie in the middle of fusion's cells, not between two.
inline constexpr Vec3 kRoomMin{-1.51f, 0.01f, -1.71f};
inline constexpr Vec3 kRoomMax{1.51f, 2.41f, 1.31f};

/// The colour, 0 to 1, of a point on the room's walls, floor or ceiling.
Vec3 roomColour(Vec3 point);

struct RoomScanOptions {
    uint32_t frames = 24;     ///< 24 see the whole room; the first looks straight down -Z
    uint32_t depthSize = 256; ///< samples a side; photos have twice as many pixels
};

using PhotoEncoder = std::function<std::vector<uint8_t>(const Image&)>;

/// Writes the scan that a headset would record while turning in the middle of a small room.
bool writeRoomScan(const std::string& folder, const RoomScanOptions& options,
                   const PhotoEncoder& encode);

} // namespace mrd::scenes
