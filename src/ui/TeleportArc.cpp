/*
 * Turns a curve of points into compositor layers: narrow strips along it and a marker at its end.
 * The panels are made in the constructor and painted in create, which comes before the first use
 * of layers. After that a frame only picks one of the two sets of strips and places it, so a
 * change of `valid` repaints nothing.
 */
#include "ui/TeleportArc.h"

#include "content/ArcPath.h"
#include "ui/PointerLooks.h"

namespace quest {

using mrd::Vec3;

namespace {

constexpr float kSegmentMeters = 0.012f;
constexpr float kMinSegmentLength = 0.001f;

/// Each strip is a little longer than its segment, so that no gap opens at a bend.
constexpr float kSegmentStretch = 1.02f;

constexpr float kMarkerMeters = 0.5f;
constexpr float kMarkerLift = 0.01f;
// A quarter turn about X, which brings a panel's front from +Z to +Y.
constexpr mrd::Quat kFacingUp{-0.7071068f, 0, 0, 0.7071068f};

// Takes the place of the head's position while there is no pose, since the strips need a point to
// turn toward.
constexpr Vec3 kStandingEye{0, 1.6f, 0};

const XrCompositionLayerBaseHeader* segmentLayer(StatusPanel& panel, XrSpace space, Vec3 from,
                                                 Vec3 to, Vec3 eye) {
    const float length = mrd::distance(from, to);
    // Points that coincide give no direction, and the division below would blow up. The negated
    // test refuses a NaN length too.
    if (!(length >= kMinSegmentLength)) return nullptr;
    const Vec3 centre = (from + to) / 2;
    return panel.layerSized(space, {orientStrip((to - from) / length, eye - centre), centre},
                            {kSegmentMeters, length * kSegmentStretch});
}

} // namespace

TeleportArc::TeleportArc(mrd::ui::Painter* painter) : marker_(makeStatusPanel(painter)) {
    for (int i = 0; i < kSegments; ++i) {
        validSegments_[i] = makeStatusPanel(painter);
        invalidSegments_[i] = makeStatusPanel(painter);
    }
}

bool TeleportArc::create(const StatusPanel::Setup& base, std::string* error) {
    const StatusPanel::Setup segment = base.sized({kStripWidth, kStripHeight, kSegmentMeters});
    for (int i = 0; i < kSegments; ++i) {
        if (!validSegments_[i]->createFixed(segment, makeRayGlowItems(true), error) ||
            !invalidSegments_[i]->createFixed(segment, makeRayGlowItems(false), error)) {
            return false;
        }
    }
    return marker_->createFixed(base.sized({kTargetMarkerSize, kTargetMarkerSize, kMarkerMeters}),
                                makeTargetMarkerItems(), error);
}

void TeleportArc::layers(XrSpace space, const std::optional<mrd::Pose>& head, LayerList& out) {
    if (!visible || points.empty()) return;
    const Vec3 eye = head ? head->position : kStandingEye;
    // Four segments need five joints, as the loop reads joints[i + 1].
    const std::vector<Vec3> joints = mrd::resampleByLength(points, kSegments);
    const Segments& segments = valid ? validSegments_ : invalidSegments_;
    for (int i = 0; i < kSegments; ++i) {
        appendLayer(out, segmentLayer(*segments[i], space, joints[i], joints[i + 1], eye));
    }
    if (valid) {
        const mrd::Pose landing{kFacingUp, points.back() + mrd::kUp * kMarkerLift};
        appendLayer(out, marker_->layerAt(space, landing));
    }
}

} // namespace quest
