#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/MenuLayout.h"
#include "ui/MenuModel.h"
#include "ui/PanelFollow.h"
#include "ui/StatusPanel.h"

namespace quest {

/// The menu in the headset: the page, and over it the pointer's highlight, beam and cursor. These
/// are quads of their own, so pointing never repaints the page.
///
/// Poses are in the space that `layers` is given. Frame thread only.
class MenuPanel {
public:
    /// `painter` outlives the menu.
    explicit MenuPanel(mrd::ui::Painter* painter);

    /// The menu chooses its own sizes. It works without its overlays, whose failure it only logs.
    bool create(const StatusPanel::Setup& base, std::string* error);

    /// Shows the menu with this page. Meant to be called every frame: an unchanged page costs one
    /// comparison, and a change of progress alone may be left to a later call.
    void setContent(const MenuModel& model);

    void hide();
    bool shown() const { return shown_; }

    /// Moves the pointer, and gives the enabled button under it or MenuButton::None.
    MenuButton pointAt(const std::optional<mrd::Pose>& aim, bool pressed);

    /// True while the pointer's ray meets the page.
    bool cursorShown() const { return cursor_.has_value(); }

    /// Makes the beam end at something other than the page, until the next pointAt.
    void setBeamLength(float meters) { beamLength_ = meters; }

    /// Puts the menu 1 m from the head, `yawOffset` radians to the left of where it looks. Only a
    /// menu placed straight ahead follows the head afterwards.
    void placeInFront(const mrd::Pose& head, float yawOffset);

    /// Follows the head lazily, but holds still while the user points at the page or presses.
    void follow(const mrd::Pose& head, float dt);

    /// Appends page, highlight, beam and cursor, as far as they are shown.
    void layers(XrSpace space, const std::optional<mrd::Pose>& head, LayerList& out);

private:
    struct PagePoint {
        float x, y; ///< pixels

        bool isIn(const ButtonRect& rect) const {
            return x >= rect.x && x < rect.right() && y >= rect.y && y < rect.bottom();
        }
    };

    /// An overlay in both of its looks.
    struct Overlay {
        explicit Overlay(mrd::ui::Painter* painter) : normal(painter), pressed(painter) {}
        StatusPanel& look(bool isPressed) { return isPressed ? pressed : normal; }

        StatusPanel normal;
        StatusPanel pressed;
    };

    bool createOverlays(const StatusPanel::Setup& base, std::string* error);
    void layOut(const MenuModel& model);
    void redraw();
    void traceRay(const mrd::Pose& aim);
    std::optional<size_t> entryAt(PagePoint point) const;
    mrd::Pose panelPointToWorld(PagePoint point) const;
    const XrCompositionLayerBaseHeader* highlightLayer(XrSpace space);
    const XrCompositionLayerBaseHeader* beamLayer(XrSpace space,
                                                  const std::optional<mrd::Pose>& head);
    const XrCompositionLayerBaseHeader* cursorLayer(XrSpace space);

    StatusPanel pagePanel_;
    Overlay highlightFull_;
    Overlay highlightHalf_;
    Overlay cursorPanel_;
    Overlay beamPanel_;

    mrd::Pose pose_{.position = mrd::kForward};
    PanelFollow follower_;
    bool following_ = true;

    MenuModel page_;
    std::vector<ButtonRect> buttonRects_;
    float pageHeight_ = 0;
    bool shown_ = false;
    bool dirty_ = false; ///< the page panel hasn't been given `page_` yet
    mrd::Clock::time_point lastRedraw_;

    std::optional<mrd::Pose> ray_;
    std::optional<PagePoint> cursor_;
    std::optional<size_t> hovered_; ///< an index of `page_.entries`
    float beamLength_ = 0;
    bool pressed_ = false;
};

} // namespace quest
