/*
 * Simulates the home screen's carousel and lists what to draw of it. Each update first turns the
 * ring, by dragging, stick or coasting, then finds the card under the aim and eases the highlights
 * towards it. Everything hangs on scroll_, a position counted in cards, from which ringLayout
 * derives the slots anew for picking and drawing alike, so that both see the same ring. Picking
 * changes the next update too, since a hovered card stops the idle turning.
 */
#include "gallery/HomeSpace.h"

#include <algorithm>
#include <cmath>

#include "render/HomeRenderer.h"

// Solves the quadratic for a unit direction and takes the smaller root. A sphere of radius 1
// centred 5 ahead gives along = -5, a discriminant of 25 - 24 = 1 and an entry at 5 - 1 = 4.
float mrd::raySphere(Vec3 origin, Vec3 direction, Vec3 centre, float radius) {
    const Vec3 offset = origin - centre;
    const float along = dot(offset, direction);
    const float discriminant = along * along - (dot(offset, offset) - radius * radius);
    if (discriminant < 0) return -1;
    const float entry = -along - std::sqrt(discriminant);
    return entry > 0 ? entry : -1;
}

namespace quest {
namespace {

using mrd::Vec3;

constexpr float kTurn = 2 * mrd::kPi;

// The ring, in metres.
constexpr int32_t kMaxSlots = 14;
constexpr float kCentreAhead = 2.1f;
constexpr float kCentreHeight = 1.35f;
constexpr float kRingRadius = 1.25f;
constexpr float kRingDrop = 0.05f;
constexpr float kRingTilt = 0.3f; // the front is this much lower, and the back higher
constexpr float kCardRadius = 0.15f;
constexpr float kHoverGrowth = 0.3f;
// The radius of a fully grown card, 0.195, used at any highlight, so that a card's growth doesn't
// change whether it is hit.
constexpr float kPickRadius = kCardRadius * (1 + kHoverGrowth);
constexpr float kEmblemRadius = 0.44f;
constexpr float kEmblemShadowRadius = 0.5f; // cards behind this sphere can't be pointed at

// Its motion. Speeds are in cards a second, and rates ease that share of the way a second.
constexpr float kMaxStep = 0.1f;
// The share of the ring that passes for a whole turn of the aim: with 14 slots, a quarter turn
// moves 0.68 * 14 / 4 = 2.38 cards.
constexpr float kDragGain = 0.68f;
constexpr float kStickDeadZone = 0.15f;
constexpr float kStickSpeed = 2.2f;
constexpr float kStickRate = 8;
constexpr float kIdleSpeed = 0.035f;
constexpr float kCoastRate = 1.5f;
constexpr float kHighlightRate = 12;
constexpr float kLapsBeforeWrap = 1000;

constexpr uint32_t kParticleCount = 70;
constexpr float kParticleReach = 4.5f;

/// A gentle to and fro along `x`, which is a time or a position on the ring.
struct Sway {
    float amplitude;
    // In radians for each unit of `x`: 0.8 over time repeats about every 7.9 seconds.
    float frequency;

    float operator()(float x, float phase = 0) const {
        return amplitude * std::sin(frequency * x + phase);
    }
};

constexpr Sway kSlotStagger{0.16f, 1.7f};
constexpr Sway kCardBob{0.03f, 0.8f};
constexpr float kCardBobPhase = 2.1f;
constexpr Sway kEmblemBob{0.05f, 0.7f};
constexpr Sway kEmblemSpin{0.35f, 0.23f};
constexpr Sway kDriftX{0.15f, 0.05f};
constexpr Sway kDriftY{0.12f, 0.31f};
constexpr Sway kDriftZ{0.15f, 0.04f};
// Around kParticleOpacity this swings from 0.1 to 0.6, so a particle never vanishes entirely.
constexpr Sway kTwinkle{0.25f, 0.9f};
constexpr float kParticleOpacity = 0.35f;

// A fixed pseudo-random number from 0 to 1, so that the space looks the same at every start.
float noise(uint32_t n) {
    const uint32_t h = n ^ (n << 13);
    // Unsigned arithmetic wraps by definition, and the mask keeps 31 bits, which the factor scales
    // down: n = 0 gives about 0.64.
    return float((h * (h * h * 15731 + 789221) + 1376312589) & 0x7FFFFFFF) * 0x1p-31f;
}

// The share is capped at 1, so a long step lands on the target instead of overshooting: a rate of
// 12 over 0.1 s would otherwise go 1.2 of the way.
float ease(float value, float target, float rate, float dt) {
    return value + (target - value) * std::min(rate * dt, 1.0f);
}

void sortFarToNear(std::vector<mrd::HomeInstance>& instances, Vec3 eye) {
    // Squared distances sort the same as distances, without the roots.
    std::ranges::sort(instances, std::greater(), [=](const mrd::HomeInstance& instance) {
        return dot(instance.position - eye, instance.position - eye);
    });
}

} // namespace

HomeSpace::HomeSpace() : centre_{0, kCentreHeight, -kCentreAhead} {
    for (uint32_t k = 0; k < kParticleCount; ++k) {
        // Spread up to 4.5 m to each side and from 0.15 to 3.15 m above the ground. Each value
        // draws on its own multiple of k, so the axes don't move in step.
        particles_.push_back({
            .offset = {kParticleReach * (2 * noise(3 * k + 1) - 1), 0.15f + 3 * noise(3 * k + 2),
                       kParticleReach * (2 * noise(3 * k + 3) - 1)},
            .phase = 6.28f * noise(7 * k + 5),
            .size = 0.006f + 0.008f * noise(11 * k + 3),
        });
    }
}

void HomeSpace::setCards(std::vector<HomeCard> cards) {
    cards_ = std::move(cards);
    // Must stay as long as cards_, since it is indexed by card; likewise an old hovered index
    // could lie past the end of a shorter list.
    highlight_.assign(cards_.size(), 0);
    hovered_ = kNoCard;
}

void HomeSpace::setCardTile(const std::string& id, int32_t tile) {
    for (HomeCard& card : cards_) {
        if (card.id == id) card.tile = tile;
    }
}

void HomeSpace::placeInFront(Vec3 head, Vec3 forward, float floorY) {
    // Only the level part of the gaze counts, so looking up or down doesn't move the ring; a
    // vertical gaze falls back to mrd::kForward.
    const Vec3 ahead = normalizeOr({forward.x, 0, forward.z}, mrd::kForward, 0.001f);
    centre_ = Vec3{head.x, floorY + kCentreHeight, head.z} + ahead * kCentreAhead;
    floorY_ = floorY;
    // Zero when the head looks along -z, which matches the centre set by the constructor.
    yaw_ = std::atan2(-ahead.x, -ahead.z);
}

void HomeSpace::update(float dt, const std::optional<mrd::Pose>& aim, float stickX, bool held) {
    // A long gap between frames counts as 0.1 s, so the ring doesn't leap after a stall.
    dt = std::clamp(dt, 0.0f, kMaxStep);
    time_ += dt;
    if (held && aim) {
        drag(dt, aim->forward());
    } else {
        coast(dt, stickX, held);
    }
    // Dropping whole laps leaves the same card in front while keeping scroll_ small enough for a
    // float to resolve fine steps: 20 cards wrap at 20000.
    if (!cards_.empty()) scroll_ = std::fmod(scroll_, kLapsBeforeWrap * float(cardCount()));

    hovered_ = kNoCard;
    hoverDistance_ = 0;
    // After the turn, so that the hit fits the ring as it now stands, and before the highlights,
    // which need the result.
    if (aim && !paused_) pick(*aim);
    for (int32_t card = 0; card < cardCount(); ++card) {
        highlight_[card] = ease(highlight_[card], card == hovered_ ? 1 : 0, kHighlightRate, dt);
    }
}

void HomeSpace::drag(float dt, Vec3 direction) {
    const Vec3 local = rotateY(direction, -yaw_);
    const float angle = std::atan2(-local.x, -local.z);
    // A ray without a direction would leave the ring without a position for good.
    if (!std::isfinite(angle)) return;
    if (dragAngle_ && dt > 0) {
        // Takes the short way round where the angle jumps: from 3.1 to -3.1 is a turn of about
        // 0.08, not -6.2.
        const float turned = std::remainder(angle - *dragAngle_, kTurn);
        const float cards = -turned * kDragGain * float(std::max(slotCount(), 1)) / kTurn;
        scroll_ += cards;
        // Kept as the speed with which the ring coasts on once released.
        velocity_ = cards / dt;
    }
    // The first update of a drag only gets this far, as it has no earlier angle to compare with.
    dragAngle_ = angle;
}

void HomeSpace::coast(float dt, float stickX, bool held) {
    if (std::abs(stickX) > kStickDeadZone) {
        velocity_ = ease(velocity_, kStickSpeed * stickX, kStickRate, dt);
    } else {
        const bool idle = !paused_ && hovered_ == kNoCard;
        velocity_ = ease(velocity_, idle ? kIdleSpeed : 0, kCoastRate, dt);
    }
    // The next drag starts from its own angle, not from where the last one ended.
    dragAngle_.reset();
    if (!held) scroll_ += dt * velocity_;
}

void HomeSpace::pick(const mrd::Pose& aim) {
    const Vec3 direction = aim.forward();
    const float emblem = raySphere(aim.position, direction, centre_, kEmblemShadowRadius);
    // The emblem's sphere takes part as if it were a card already hit, so only cards entered
    // before it can win.
    float nearest = emblem > 0 ? emblem : INFINITY;
    for (const RingSlot& slot : ringLayout()) {
        const float distance = raySphere(aim.position, direction, slot.position, kPickRadius);
        if (distance <= 0 || distance >= nearest) continue;
        hovered_ = slot.card;
        hoverDistance_ = nearest = distance;
    }
}

std::optional<HomeSpace::RingSlot> HomeSpace::hoveredCard() const {
    for (const RingSlot& slot : ringLayout()) {
        if (slot.card == hovered_) return slot;
    }
    return std::nullopt;
}

int32_t HomeSpace::slotCount() const {
    return std::min(cardCount(), kMaxSlots);
}

int32_t HomeSpace::cardInSlot(int32_t slot) const {
    // The remainder of a negative slot is negative, hence the second step: with 20 cards, slot -1
    // is card 19. Needs at least one card.
    return (slot % cardCount() + cardCount()) % cardCount();
}

std::vector<HomeSpace::RingSlot> HomeSpace::ringLayout() const {
    const int32_t slots = slotCount();
    // Centres the slots on scroll_: at 0.3 with 14 slots they run from -6 to 7, all within half a
    // turn of the front. So cards enter and leave the ring at its back.
    const auto first = int32_t(std::ceil(scroll_ - float(slots) / 2));
    std::vector<RingSlot> ring;
    ring.reserve(slots);
    for (int32_t slot = first; slot < first + slots; ++slot) {
        const int32_t card = cardInSlot(slot);
        const float angle = (float(slot) - scroll_) * kTurn / float(slots);
        const float bob = kSlotStagger(float(slot)) + kCardBob(time_, kCardBobPhase * float(card));
        const float height = bob - kRingDrop - kRingTilt * std::cos(angle);
        ring.push_back({.card = card,
                        .position = centre_ + mrd::rotateY({0, height, kRingRadius}, yaw_ - angle),
                        .size = kCardRadius * (1 + kHoverGrowth * highlight_[card]),
                        .highlight = highlight_[card]});
    }
    return ring;
}

std::vector<int32_t> HomeSpace::cardOrder(int32_t extra) const {
    const auto front = int32_t(std::lround(scroll_));
    // With 40 cards and an extra of 3, reach is 20 / 2 + 1 = 11, giving 23 indices: front, +1, -1
    // and so on to +11, -11. The cap at the card count keeps a small gallery from listing a card
    // twice.
    const int32_t reach = std::min(slotCount() + 2 * extra, cardCount()) / 2 + 1;
    std::vector<int32_t> order(std::min(2 * reach + 1, cardCount()));
    for (int32_t i = 0; i < int32_t(order.size()); ++i) {
        order[i] = cardInSlot(i % 2 == 1 ? front + (i + 1) / 2 : front - i / 2);
    }
    return order;
}

void HomeSpace::buildParams(Vec3 eye, mrd::HomeParams& out) const {
    out.time = time_;
    // Only the drawn emblem bobs; the ring and the picking use the still centre.
    out.centre = centre_ + mrd::kUp * kEmblemBob(time_);
    out.emblemRadius = kEmblemRadius;
    out.spin = yaw_ + kEmblemSpin(time_);
    out.floorY = floorY_;

    out.instances.clear();
    for (const RingSlot& slot : ringLayout()) {
        out.instances.push_back({.position = slot.position,
                                 .size = slot.size,
                                 .tile = float(cards_[slot.card].tile),
                                 .highlight = slot.highlight});
    }
    const Vec3 ground{centre_.x, floorY_, centre_.z};
    for (const auto& [offset, phase, size] : particles_) {
        const Vec3 drift{kDriftX(time_, phase), kDriftY(time_, phase),
                         kDriftZ(time_, phase + kTurn / 4)};
        out.instances.push_back({.position = ground + offset + drift,
                                 .size = size,
                                 .opacity = kParticleOpacity + kTwinkle(time_, 3 * phase),
                                 .kind = mrd::HomeInstance::kParticle});
    }
    // Cards and particles share one list, so they are sorted together once both are in it.
    sortFarToNear(out.instances, eye);
}

} // namespace quest
