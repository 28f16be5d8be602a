#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/StatusPanel.h"

namespace quest {

/// Draws the arc of a teleport as a few glowing strips turned toward the eye, and a flat marker
/// where it lands. Frame thread only.
class TeleportArc {
public:
    /// `painter` outlives the arc.
    explicit TeleportArc(mrd::ui::Painter* painter);

    /// The arc chooses its own sizes, and paints its pictures once.
    bool create(const StatusPanel::Setup& base, std::string* error);

    /// Appends the strips from the hand outward, then the marker. Nothing unless `visible`.
    void layers(XrSpace space, const std::optional<mrd::Pose>& head, LayerList& out);

    std::vector<mrd::Vec3> points; ///< in the space that `layers` is given
    bool valid = false;            ///< the arc lands, at its last point; otherwise it is red
    bool visible = false;

private:
    static constexpr int kSegments = 4;
    using Segments = std::array<std::unique_ptr<StatusPanel>, kSegments>;

    Segments validSegments_;
    Segments invalidSegments_;
    std::unique_ptr<StatusPanel> marker_;
};

} // namespace quest
