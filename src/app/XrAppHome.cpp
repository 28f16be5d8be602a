/*
 * Runs the ring of scene cards and leads from a card to its scene. Each frame updateHome places
 * the ring if needed, takes in new catalog data, finds the card pointed at, and then either opens
 * it or floats a label above it. A press leads through openCard to the card screen, and
 * openCardScene asks the feed for the scene. Cards are known by their index in the ring, so
 * whatever remembers one must forget it when the cards are rebuilt.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "content/Locomotion.h"
#include "ui/Cards.h"

namespace quest {
namespace {

constexpr double kThumbnailUpdateSeconds = 0.3;
constexpr float kLabelGap = 0.04f;
constexpr float kLabelMinDistance = 0.5f;

// The label grows with its distance, so that it always looks the same size.
XrExtent2Df labelSize(const StatusPanel& label, float distance) {
    // The setup size holds at 1 m: a label 0.3 m wide becomes 0.6 m at 2 m. Nearer than 0.5 m it
    // stops shrinking and stays 0.15 m.
    const float factor = std::max(distance, kLabelMinDistance);
    return {label.setup().widthMeters * factor, label.setup().heightMeters() * factor};
}

// Either stick turns the ring: the one pushed further.
float ringStick(const InputState& input) {
    const float left = input.sticks[kLeftSide].x, right = input.sticks[kRightSide].x;
    // Compares strength but keeps the sign: -0.8 on the left beats 0.3 on the right and gives
    // -0.8.
    const float x = std::abs(left) > std::abs(right) ? left : right;
    return std::abs(x) < mrd::nav::kStickDeadZone ? 0 : x;
}

} // namespace

// Stays true while a card is open or its scene is loading, so going back to the ring finds it
// where it was.
bool XrApp::homeShown() const {
    return renderers_.home && !scene_.shown &&
           (ui_.screen == Screen::Home || ui_.screen == Screen::SceneCard ||
            ui_.screen == Screen::OpeningScene);
}

void XrApp::updateHome(XrTime time, float dt) {
    if (!homeShown()) {
        // Clearing placed makes the ring come up in front of the user the next time it is shown.
        home_.placed = home_.dragLatch = false;
        home_.previousHover = kNoCard;
        hideHomeLabel();
        return;
    }

    const std::optional<mrd::Pose> head = locateHead(time);
    // Without a head pose the ring stays unplaced and the next frame tries again.
    if (head && !home_.placed) {
        // In STAGE space the floor is at height 0. Otherwise it is estimated as an assumed eye
        // height below the head.
        const float floorY = xr_.stageSpace ? 0 : head->position.y - mrd::nav::kAssumedEyeHeight;
        home_.space.placeInFront(head->position, head->forward(), floorY);
        home_.placed = ui_.placeMenu = true;
    }
    if (feed_) feedCarousel();

    const int32_t card = pointAtCarousel(dt);
    if (card != kNoCard && input_.sources[ui_.pointer].pressed()) {
        buzz(ui_.pointer, kPressPulse);
        openCard(card);
    } else {
        labelCard(card, head);
    }
}

void XrApp::feedCarousel() {
    // Comes before the time check on purpose: rebuildHomeCards resets the thumbnail time, so new
    // cards are due for their pictures in this same call.
    if (feed_->takeCatalog(home_.catalog)) rebuildHomeCards();
    if (mrd::secondsSince(home_.lastThumbnailUpdate) <= kThumbnailUpdateSeconds) return;
    home_.lastThumbnailUpdate = mrd::Clock::now();

    const std::vector<mrd::HomeTile> tiles = home_.atlas.update(*feed_, home_.space);
    if (std::string error; !tiles.empty() && !renderers_.home->setTiles(tiles, &error)) {
        mrd::logWarning("Home: thumbnails didn't upload: %s", error.c_str());
    }
}

// Lets the pointer and the sticks turn the ring, and gives the card pointed at.
int32_t XrApp::pointAtCarousel(float dt) {
    const InputSource& source = input_.sources[ui_.pointer];
    MenuPanel* menu = panels_.menu.get();
    // The ring is also drawn behind an open card, but there it is paused and ignores pointer and
    // sticks.
    const bool live = ui_.screen == Screen::Home;
    const bool pointing = live && source.active && !(menu && menu->shown() && menu->cursorShown());

    if (!pointing || !source.selectNow) {
        home_.dragLatch = false;
    } else if (source.pressed()) {
        // Decided at the moment of the press and held until release. A press on empty space drags
        // the ring, even when a card then slides under the pointer; a press on a card opens it
        // instead. hovered() still answers for the last frame here, as the update follows below.
        home_.dragLatch = home_.space.hovered() == kNoCard;
    }
    home_.space.setPaused(!live);
    home_.space.update(dt, pointing ? source.ray() : std::nullopt, live ? ringStick(input_) : 0,
                       home_.dragLatch);

    const int32_t card = pointing ? home_.space.hovered() : kNoCard;
    if (card != kNoCard) {
        if (menu) menu->setBeamLength(home_.space.hoverDistance());
        if (card != home_.previousHover) buzz(ui_.pointer, kHoverPulse);
    }
    home_.previousHover = card;
    return card;
}

void XrApp::labelCard(int32_t card, const std::optional<mrd::Pose>& head) {
    StatusPanel* label = panels_.homeLabel.get();
    const std::optional<HomeSpace::RingSlot> slot = home_.space.hoveredCard();
    if (!label || card == kNoCard || !head || !slot) {
        hideHomeLabel();
        return;
    }
    // The text is drawn anew only for a different card, while size and pose follow the head each
    // frame.
    if (card != home_.labelledCard) {
        const HomeCard& shown = home_.space.cards()[card];
        label->showItems(makeSceneLabelItems(float(label->setup().width),
                                             float(label->setup().height), shown.name, shown.owner,
                                             shown.views));
        home_.labelledCard = card;
    }
    const mrd::Vec3 toHead = head->position - slot->position;
    // The pose is the label's centre, hence half its height. A slot size of 0.3 with a label 0.2 m
    // high gives 0.3 + 0.04 + 0.1 = 0.44 m above the slot.
    const float rise = slot->size + kLabelGap + labelSize(*label, length(toHead)).height / 2;
    // Turns about the vertical axis alone, so the label faces the user without tilting. A head
    // straight along +z gives 0, one along +x gives 90 degrees.
    home_.labelPose = {axisAngle(mrd::kUp, std::atan2(toHead.x, toHead.z)),
                       slot->position + mrd::kUp * rise};
}

void XrApp::hideHomeLabel() {
    home_.labelledCard = kNoCard;
    if (panels_.homeLabel) panels_.homeLabel->hide();
}

const XrCompositionLayerBaseHeader* XrApp::homeLabelLayer(const std::optional<mrd::Pose>& head) {
    if (home_.labelledCard == kNoCard) return nullptr;
    // labelCard sets a labelled card only when this panel exists, which is what allows the
    // dereference.
    StatusPanel& label = *panels_.homeLabel;
    // Without a head pose, 1 m leaves the label at its setup size.
    const float away = head ? distance(head->position, home_.labelPose.position) : 1;
    return label.layerSized(xr_.appSpace.get(), home_.labelPose, labelSize(label, away));
}

void XrApp::rebuildHomeCards() {
    home_.space.setCards(home_.atlas.makeCards(home_.catalog, home_.sortNewest));
    home_.lastThumbnailUpdate = {};
    hideHomeLabel(); // its index now means another card
}

void XrApp::selectCard(const std::string& sceneId, const std::string& fallbackTitle) {
    home_.card = entryForScene(home_.catalog, sceneId, fallbackTitle);

    // Remove before adding: choosing the same scene twice gives the same name, and the other order
    // would delete the new picture.
    if (!home_.cardPicture.empty()) painter_->removeImage(home_.cardPicture);
    // The tile that the feed decoded, not its file again: a thumbnail is decoded once.
    const std::span<const uint8_t> tile = home_.atlas.tile(sceneId);
    const std::string name = "lookfar:" + sceneId;
    const bool added =
        !tile.empty() &&
        painter_->addDecodedImage(
            name, mrd::Image{mrd::kHomeTileSize, mrd::kHomeTileSize, {tile.begin(), tile.end()}});
    // Empty when there was no tile or it wasn't accepted, so the next call has nothing to remove.
    home_.cardPicture = added ? name : "";
}

void XrApp::openCard(int32_t index) {
    const HomeCard& card = home_.space.cards()[index];
    home_.portalTravel = false;
    selectCard(card.id, card.name);
    ui_.notice.clear();
    hideHomeLabel();
    mrd::logInfo("Lookfar: card for %s", card.id.c_str());
    setScreen(Screen::SceneCard);
    ui_.placeMenu = true;
}

void XrApp::openCardScene() {
    if (!feed_ || home_.card.id.empty() || !renderers_.scene) return;
    // Travel through a portal keeps the background track playing; opening a card from the ring
    // stops it.
    if (!home_.portalTravel) stopBackgroundTrack("a scene opened from its card");
    feed_->requestScene(home_.card.id, home_.card.name);
    setScreen(Screen::OpeningScene);
}

} // namespace quest
