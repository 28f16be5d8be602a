/*
 * Turns pointing, menu presses and the menu key into changes of screen. pointAtMenu finds the
 * pointer and the button under it, and passes a press to onMenuButton, which offers it to each
 * group of buttons in turn. onMenuKey works without the panel and decides by the current screen.
 * pointAtMenu has to run after syncInput has filled input_ and before the scene reads select
 * presses, because it uses up the ones that hit a button.
 */
#include "app/XrApp.h"

#include <utility>

#include "base/Log.h"

namespace quest {
namespace {

// Counted from the last accepted press. After one at 0 ms, a press at 500 is dropped without
// extending the wait, and one at 700 is taken.
constexpr double kMenuKeyDebounceMs = 600;

// Whatever was just pressed points from now on; otherwise the last pointer does while it can.
Pointer choosePointer(const InputState& input, Pointer last) {
    // If two pointers are pressed in the same frame, the earlier in kPointers wins.
    for (const Pointer pointer : kPointers) {
        if (input.sources[pointer].pressed()) return pointer;
    }
    if (input.sources[last].active) return last;
    for (const Pointer pointer : kPointerPrecedence) {
        if (input.sources[pointer].active) return pointer;
    }
    // Nothing is active, so the choice stays put until something is.
    return last;
}

} // namespace

void XrApp::setScreen(Screen screen) {
    if (screen != ui_.screen) mrd::logInfo("Screen %d -> %d", int(ui_.screen), int(screen));
    ui_.screen = screen;
}

void XrApp::goBack() {
    setScreen(Screen::Home);
    ui_.placeMenu = true;
}

void XrApp::hideMenu() {
    if (panels_.menu) panels_.menu->hide();
}

void XrApp::onMenuKey() {
    if (mrd::millisecondsSince(ui_.lastMenuPress) <= kMenuKeyDebounceMs) return;
    ui_.lastMenuPress = mrd::Clock::now();

    switch (ui_.screen) {
        case Screen::Capturing:
            refreshScanList();
            setScreen(Screen::ScanSaved);
            ui_.placeMenu = true;
            break;
        case Screen::OpeningScan: cancelScanLoad(); break;
        case Screen::InScene:
        case Screen::SendScan:
        case Screen::SceneCard: goBack(); break;
        case Screen::OpeningScene:
            feed_->cancelScene();
            goBack();
            break;
        // Together with the InScene case this makes the key a toggle: from the scene it leads to
        // Home, and from Home back into the scene while one is shown.
        default:
            setScreen(scene_.shown ? Screen::InScene : Screen::Home);
            if (scene_.shown) hideMenu();
    }
}

void XrApp::pointAtMenu() {
    if (!panels_.menu || !panels_.menu->shown()) return;
    ui_.pointer = choosePointer(input_, ui_.pointer);
    InputSource& source = input_.sources[ui_.pointer];

    const MenuButton button = panels_.menu->pointAt(source.ray(), source.held());
    // Stores the new hover before the check for None, so leaving a button and coming back to it
    // buzzes again, while resting on it doesn't.
    const bool entered = std::exchange(ui_.hovered, button) != button;
    if (button == MenuButton::None) return;
    if (entered) buzz(ui_.pointer, kHoverPulse);
    if (!source.pressed()) return;

    // Or a button that closes the menu would also start a teleport.
    source.spendPress();
    buzz(ui_.pointer, kPressPulse);
    onMenuButton(button);
}

// Each button belongs to one of the groups; the others pass it over.
void XrApp::onMenuButton(MenuButton button) {
    mrd::logInfo("Menu: button %d", int(button));
    // Old messages go before the handlers run, so whatever a handler reports stays visible.
    ui_.notice.clear();
    library_.deleteFailed = library_.renameFailed = false;
    onSceneButton(button);
    onPortalButton(button);
    onGalleryButton(button);
    onScanButton(button);
}

void XrApp::onSceneButton(MenuButton button) {
    switch (button) {
        case MenuButton::Home: setScreen(Screen::Home); break;
        case MenuButton::ViewLocalScene: uploadLocalScene(); break;
        case MenuButton::BackToScene: showScene(); break;
        case MenuButton::Volume: stepVolume(); break;
        case MenuButton::SnapTurn: toggleSnapTurn(); break;
        // A toggle. The menu gives way to the scene only if the tour really started; otherwise it
        // stays open.
        case MenuButton::FollowTour:
            if (scene_.user.following()) {
                scene_.user.stopFollowing("the menu");
            } else if (followTour(frame_.displayTime)) {
                showScene();
            }
            break;
        case MenuButton::LeaveScene:
            scene_.shown = false;
            scene_.changeTime = mrd::Clock::now();
            goBack();
            break;
        default: break;
    }
}

void XrApp::onGalleryButton(MenuButton button) {
    switch (button) {
        case MenuButton::SortFeatured:
        case MenuButton::SortNewest:
            home_.sortNewest = button == MenuButton::SortNewest;
            rebuildHomeCards();
            break;
        case MenuButton::RetryCatalog:
            if (feed_) feed_->requestCatalog();
            break;
        case MenuButton::OpenCard: openCardScene(); break;
        case MenuButton::LeaveCard: leaveCard(); break;
        // Returns to the card that the scene was opened from, whereas the menu key on the same
        // screen goes Home.
        case MenuButton::CancelScene:
            if (feed_) feed_->cancelScene();
            setScreen(Screen::SceneCard);
            break;
        default: break;
    }
}

// A portal's question returns to the scene that the portal stands in.
void XrApp::leaveCard() {
    // Cleared on either path, so a portal's question can't affect how a later card is left.
    const bool fromPortal = std::exchange(home_.portalTravel, false);
    if (fromPortal && scene_.shown && scene_.source == SceneSource::Gallery) {
        showScene();
    } else {
        goBack();
    }
}

} // namespace quest
