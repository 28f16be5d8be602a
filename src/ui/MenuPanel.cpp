#include "ui/MenuPanel.h"

#include "base/Log.h"
#include "ui/PointerLooks.h"

namespace quest {

using mrd::Pose;
using mrd::Vec3;

namespace {

constexpr float kMetersPerPixel = kMenuWidthMeters / kMenuWidth;

/// How far the highlight and the cursor float in front of the page.
constexpr float kOverlayLift = 0.001f;
constexpr float kBeamMeters = 0.007f;
constexpr float kMinBeamLength = 0.01f;
constexpr float kMissBeamLength = 0.6f;

constexpr float kMaxPointingDistance = 10;

/// A ray that approaches the page by less than this per metre runs along it.
constexpr float kMinApproach = 1e-4f;

constexpr std::chrono::milliseconds kProgressRedrawInterval{150};
constexpr std::chrono::milliseconds kSlowRedraw{13};

bool equalsButForProgress(MenuModel model, const MenuModel& other) {
    model.progress = other.progress;
    return model.equals(other);
}

} // namespace

MenuPanel::MenuPanel(mrd::ui::Painter* painter)
    : pagePanel_(painter),
      highlightFull_(painter),
      highlightHalf_(painter),
      cursorPanel_(painter),
      beamPanel_(painter) {}

bool MenuPanel::create(const StatusPanel::Setup& base, std::string* error) {
    if (!pagePanel_.create(base.sized({kMenuWidth, kMenuHeight, kMenuWidthMeters}), error))
        return false;
    if (std::string reason; !createOverlays(base, &reason)) {
        mrd::logWarning("Menu: no pointer overlays: %s", reason.c_str());
    }
    return true;
}

bool MenuPanel::createOverlays(const StatusPanel::Setup& base, std::string* error) {
    const auto create = [&](StatusPanel& panel, uint32_t width, uint32_t height,
                            const mrd::ui::DisplayList& items) {
        return panel.createFixed(base.sized({width, height, float(width) * kMetersPerPixel}), items,
                                 error);
    };
    const auto highlight = [&](Overlay& overlay, float buttonWidth, bool pressed) {
        return create(overlay.look(pressed), uint32_t(buttonWidth + 2 * kHighlightMargin),
                      uint32_t(kButtonHeight + 2 * kHighlightMargin),
                      makeButtonHighlightItems(buttonWidth, pressed));
    };
    return highlight(highlightFull_, kFullButtonWidth, false) &&
           highlight(highlightHalf_, kHalfButtonWidth, false) &&
           highlight(highlightFull_, kFullButtonWidth, true) &&
           highlight(highlightHalf_, kHalfButtonWidth, true) &&
           create(cursorPanel_.normal, kCursorSize, kCursorSize, makeCursorItems(false)) &&
           create(cursorPanel_.pressed, kCursorSize, kCursorSize, makeCursorItems(true)) &&
           create(beamPanel_.normal, kStripWidth, kStripHeight, makeBeamItems(false)) &&
           create(beamPanel_.pressed, kStripWidth, kStripHeight, makeBeamItems(true));
}

void MenuPanel::setContent(const MenuModel& model) {
    bool urgent = false;
    if (!shown_ || !model.equals(page_)) {
        urgent = !shown_ || !equalsButForProgress(model, page_);
        layOut(model);
    }
    shown_ = true;
    if (dirty_ && (urgent || mrd::Clock::now() - lastRedraw_ >= kProgressRedrawInterval)) redraw();
}

void MenuPanel::layOut(const MenuModel& model) {
    page_ = model;
    buttonRects_ = layoutMenuButtons(page_);
    pageHeight_ = menuPageHeight(page_, buttonRects_);
    if (!buttonsFitAboveFooter(buttonRects_)) {
        mrd::logWarning("Menu: \"%s\" is taller than the panel (%.0f px)",
                        mrd::printable(page_.title).c_str(), buttonRects_.back().bottom());
    }
    if (hovered_ >= page_.entries.size()) hovered_.reset();
    dirty_ = true;
}

void MenuPanel::redraw() {
    lastRedraw_ = mrd::Clock::now();
    pagePanel_.showItems(makeMenuItems(page_, buttonRects_));
    dirty_ = false;
    if (const auto taken = mrd::Clock::now() - lastRedraw_; taken >= kSlowRedraw) {
        mrd::logInfo("Menu: redrawing took %lld ms",
                     static_cast<long long>(mrd::toMilliseconds(taken)));
    }
}

void MenuPanel::hide() {
    shown_ = false;
    hovered_.reset();
    ray_.reset();
    cursor_.reset();
    pagePanel_.hide();
}

MenuButton MenuPanel::pointAt(const std::optional<Pose>& aim, bool pressed) {
    if (!shown_) return MenuButton::None;
    pressed_ = pressed;
    ray_ = aim;
    cursor_.reset();
    if (aim) traceRay(*aim);
    hovered_ = cursor_ ? entryAt(*cursor_) : std::nullopt;
    return hovered_ ? page_.entries[*hovered_].id : MenuButton::None;
}

void MenuPanel::traceRay(const Pose& aim) {
    beamLength_ = kMissBeamLength;
    // The page faces along its +Z, so its forward direction leads away from the user.
    const float approach = dot(aim.forward(), pose_.forward());
    if (!(approach > kMinApproach)) return;
    const float distance = dot(pose_.position - aim.position, pose_.forward()) / approach;
    if (!(distance > 0 && distance < kMaxPointingDistance)) return;

    const Vec3 fromCentre = aim.position + aim.forward() * distance - pose_.position;
    const PagePoint point{.x = kMenuWidth / 2.0f + dot(fromCentre, pose_.right()) / kMetersPerPixel,
                          .y = kMenuHeight / 2.0f - dot(fromCentre, pose_.up()) / kMetersPerPixel};
    if (!point.isIn({.w = kMenuWidth, .h = pageHeight_})) return;
    cursor_ = point;
    beamLength_ = distance;
}

std::optional<size_t> MenuPanel::entryAt(PagePoint point) const {
    for (size_t i = buttonRects_.size(); i-- > 0;) {
        if (page_.entries[i].enabled && point.isIn(buttonRects_[i])) return i;
    }
    return std::nullopt;
}

Pose MenuPanel::panelPointToWorld(PagePoint point) const {
    const Vec3 local{(point.x - kMenuWidth / 2.0f) * kMetersPerPixel,
                     (kMenuHeight / 2.0f - point.y) * kMetersPerPixel, kOverlayLift};
    return {pose_.orientation, pose_.position + rotate(pose_.orientation, local)};
}

void MenuPanel::placeInFront(const Pose& head, float yawOffset) {
    follower_.yawOffset = yawOffset;
    follower_.snap(head.position, head.forward());
    following_ = yawOffset == 0;
    pose_ = follower_.pose();
}

void MenuPanel::follow(const Pose& head, float dt) {
    if (!shown_ || !following_ || !follower_.placed) return;
    follower_.update(head.position, head.forward(), dt, cursorShown() || pressed_);
    pose_ = follower_.pose();
}

void MenuPanel::layers(XrSpace space, const std::optional<Pose>& head, LayerList& out) {
    if (!shown_) return;
    appendLayer(out, pagePanel_.layerAt(space, pose_));
    appendLayer(out, highlightLayer(space));
    appendLayer(out, beamLayer(space, head));
    appendLayer(out, cursorLayer(space));
}

const XrCompositionLayerBaseHeader* MenuPanel::highlightLayer(XrSpace space) {
    if (!hovered_) return nullptr;
    const ButtonRect& rect = buttonRects_[*hovered_];
    Overlay& highlight = page_.entries[*hovered_].halfWidth ? highlightHalf_ : highlightFull_;
    return highlight.look(pressed_).layerAt(
        space, panelPointToWorld({rect.x + rect.w / 2, rect.y + rect.h / 2}));
}

const XrCompositionLayerBaseHeader* MenuPanel::beamLayer(XrSpace space,
                                                         const std::optional<Pose>& head) {
    if (!ray_ || !(beamLength_ > kMinBeamLength)) return nullptr;
    const Vec3 direction = mrd::normalizeOr(ray_->forward(), {});
    if (direction == Vec3{}) return nullptr;
    const Vec3 centre = ray_->position + direction * (beamLength_ / 2);
    const Vec3 toEye = head ? head->position - centre : -pose_.forward();
    return beamPanel_.look(pressed_).layerSized(space, {orientStrip(direction, toEye), centre},
                                                {kBeamMeters, beamLength_});
}

const XrCompositionLayerBaseHeader* MenuPanel::cursorLayer(XrSpace space) {
    if (!cursor_) return nullptr;
    return cursorPanel_.look(pressed_).layerSized(space, panelPointToWorld(*cursor_),
                                                  {kCursorMeters, kCursorMeters});
}

} // namespace quest
