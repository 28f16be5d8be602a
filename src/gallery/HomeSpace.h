#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Pose.h"
#include "base/Vec3.h"

namespace mrd {

struct HomeParams;

/// The distance along a unit direction to where the ray enters the sphere; -1 when it misses or
/// starts inside.
float raySphere(Vec3 origin, Vec3 direction, Vec3 centre, float radius);

} // namespace mrd

namespace quest {

inline constexpr int32_t kNoCard = -1;
inline constexpr int32_t kNoTile = -1;

struct HomeCard {
    std::string id;
    std::string name;
    std::string owner;
    uint64_t views = 0;
    int32_t tile = kNoTile; ///< the thumbnail's slot in the atlas
};

/// The carousel of the home screen: a tilted ring of at most 14 of the gallery's cards amid
/// drifting particles. Positions on the ring are counted in cards.
class HomeSpace {
public:
    struct RingSlot {
        int32_t card = kNoCard;
        mrd::Vec3 position;
        float size = 0; ///< the disc's radius
        float highlight = 0;
    };

    HomeSpace();

    /// The ring keeps its position and speed; nothing is hovered until the next update.
    void setCards(std::vector<HomeCard> cards);
    const std::vector<HomeCard>& cards() const { return cards_; }
    void setCardTile(const std::string& id, int32_t tile);

    /// Puts the ring ahead of the head, its front card facing it.
    void placeInFront(mrd::Vec3 head, mrd::Vec3 forward, float floorY);

    /// A paused ring can't be pointed at and doesn't turn by itself.
    void setPaused(bool paused) { paused_ = paused; }

    /// Turns the ring and finds the card that `aim` points at. While `held`, the ring follows the
    /// aim, or stands still without one; otherwise it follows the stick, coasts or turns slowly.
    void update(float dt, const std::optional<mrd::Pose>& aim, float stickX, bool held);

    /// The index of the card pointed at in the last update, or kNoCard, and its distance.
    int32_t hovered() const { return hovered_; }
    float hoverDistance() const { return hoverDistance_; }
    std::optional<RingSlot> hoveredCard() const;

    std::vector<RingSlot> ringLayout() const;

    /// Card indices from the front card outward, alternating sides, to about `extra` cards beyond
    /// the ring on each.
    std::vector<int32_t> cardOrder(int32_t extra) const;

    /// Fills every field of `out`, with the instances sorted far to near from `eye`.
    void buildParams(mrd::Vec3 eye, mrd::HomeParams& out) const;

private:
    struct Particle {
        mrd::Vec3 offset; // from the ground under the ring's centre
        float phase = 0;
        float size = 0;
    };

    int32_t cardCount() const { return int32_t(cards_.size()); }
    int32_t slotCount() const;
    int32_t cardInSlot(int32_t slot) const;
    void drag(float dt, mrd::Vec3 direction);
    void coast(float dt, float stickX, bool held);
    void pick(const mrd::Pose& aim);

    std::vector<HomeCard> cards_;
    std::vector<float> highlight_; // one a card
    mrd::Vec3 centre_;
    float yaw_ = 0;
    float floorY_ = 0;
    float time_ = 0;
    float scroll_ = 0;   // slot i is in front when this is i
    float velocity_ = 0; // cards a second
    bool paused_ = false;
    int32_t hovered_ = kNoCard;
    float hoverDistance_ = 0;
    std::optional<float> dragAngle_; // of the aim at the last update, during a drag
    std::vector<Particle> particles_;
};

} // namespace quest
