#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gallery/Catalog.h"
#include "gallery/HomeSpace.h"
#include "gallery/LookfarFeed.h"
#include "render/HomeRenderer.h"

namespace quest {

/// Which scene's thumbnail lies in which slot of the home renderer's atlas. A card keeps its slot,
/// across new catalogs and orders, until it is far from the ring and the slot is needed.
class ThumbnailAtlas {
public:
    ThumbnailAtlas();

    /// The carousel's cards for a catalog, in the chosen order and with the tiles they have.
    std::vector<HomeCard> makeCards(std::vector<CatalogEntry> catalog, bool newestFirst) const;

    /// Gives the feed's finished thumbnails to their cards, and asks it for those missing on and
    /// near the ring, from the front card outward. Returns the tiles to upload.
    std::vector<mrd::HomeTile> update(LookfarFeed& feed, HomeSpace& home);

    /// A scene's tile, kHomeTileSize a side in opaque RGBA8, for the card screen to show as
    /// decoded; empty when it has none.
    std::span<const uint8_t> tile(const std::string& id) const;

private:
    struct Slot {
        std::string id; // empty while the slot is free
        std::vector<uint8_t> pixels;
    };

    int32_t slotOf(const std::string& id) const;
    int32_t slotToFill(const std::vector<std::string>& window) const;

    std::vector<Slot> slots_;
};

} // namespace quest
