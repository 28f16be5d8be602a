/*
 * Keeps a fixed number of thumbnail slots and decides which cards' pictures occupy them. On each
 * update, arriving thumbnails are put into slots, displaced cards lose their tile, and the feed is
 * told which pictures near the view are still lacking. The slots' ids are the only record of who
 * owns what; an empty id marks a free slot.
 */
#include "gallery/ThumbnailAtlas.h"

#include <algorithm>
#include <cassert>

namespace quest {
namespace {

/// Cards on each side of the ring whose thumbnails are fetched before they turn into view.
constexpr int32_t kCardsAhead = 4;

} // namespace

ThumbnailAtlas::ThumbnailAtlas() : slots_(mrd::kHomeTileSlots) {}

std::vector<HomeCard> ThumbnailAtlas::makeCards(std::vector<CatalogEntry> catalog,
                                                bool newestFirst) const {
    sortCatalog(catalog, newestFirst);
    std::vector<HomeCard> cards;
    cards.reserve(catalog.size());
    for (CatalogEntry& entry : catalog) {
        cards.push_back({.id = entry.id,
                         .name = std::move(entry.name),
                         .owner = std::move(entry.ownerDisplayName),
                         .views = entry.views,
                         .tile = slotOf(entry.id)});
    }
    return cards;
}

std::vector<mrd::HomeTile> ThumbnailAtlas::update(LookfarFeed& feed, HomeSpace& home) {
    std::vector<std::string> window;
    for (const int32_t card : home.cardOrder(kCardsAhead)) {
        window.push_back(home.cards()[card].id);
    }

    std::vector<mrd::HomeTile> tiles;
    for (LookfarFeed::Thumbnail& thumbnail : feed.takeThumbnails()) {
        // Keeps ids unique among the slots, which slotToFill counts on.
        if (slotOf(thumbnail.id) != kNoTile) continue;
        const int32_t index = slotToFill(window);
        Slot& slot = slots_[index];
        if (!slot.id.empty()) {
            // Must run before the slot's id is overwritten: both calls name the card that is being
            // displaced.
            home.setCardTile(slot.id, kNoTile);
            feed.forgetThumbnail(slot.id);
        }
        // The pixels are copied here because the slot keeps them for tile(), then moved into the
        // returned tile.
        slot = {std::move(thumbnail.id), thumbnail.pixels};
        home.setCardTile(slot.id, index);
        // An index can occur twice when thumbnails arrive for cards outside the window, so the
        // later entry is the one that matches the slot.
        tiles.push_back({uint32_t(index), std::move(thumbnail.pixels)});
    }

    // Done after the slots are filled, so that pictures which have just arrived aren't asked for
    // again.
    std::erase_if(window, [this](const std::string& id) { return slotOf(id) != kNoTile; });
    feed.setWantedThumbnails(window);
    return tiles;
}

std::span<const uint8_t> ThumbnailAtlas::tile(const std::string& id) const {
    const int32_t index = slotOf(id);
    if (index == kNoTile) return {};
    return slots_[index].pixels;
}

int32_t ThumbnailAtlas::slotOf(const std::string& id) const {
    const auto slot = std::ranges::find(slots_, id, &Slot::id);
    return slot == slots_.end() ? kNoTile : int32_t(slot - slots_.begin());
}

// The first free slot, else the first whose card is outside the window.
int32_t ThumbnailAtlas::slotToFill(const std::vector<std::string>& window) const {
    // With distinct ids and fewer window entries than slots, at least one slot's card is outside
    // the window. Otherwise the search below could reach the end and give an index past the last
    // slot.
    assert(window.size() < slots_.size());
    if (const int32_t free = slotOf({}); free != kNoTile) return free;
    const auto slot = std::ranges::find_if(slots_, [&](const Slot& candidate) {
        return std::ranges::find(window, candidate.id) == window.end();
    });
    return int32_t(slot - slots_.begin());
}

} // namespace quest
