/*
 * Builds the matrices that place a scene in the world, and reads the vectors that they are made
 * from. A model matrix combines a turn, a scale whose signs carry the mirroring, and a translation
 * written in last. Matrices are stored column by column, so elements 12 to 14 hold the
 * translation.
 */
#include "gallery/Placement.h"

#include <cmath>

namespace mrd {
namespace {

Mat4 eulerMatrix(Vec3 radians) {
    const float ca = std::cos(radians.x), sa = std::sin(radians.x);
    const float cb = std::cos(radians.y), sb = std::sin(radians.y);
    const float cc = std::cos(radians.z), sc = std::sin(radians.z);
    // clang-format off
    return {{cc * cb,                sc * cb,                -sb,     0,
             cc * sb * sa - sc * ca, sc * sb * sa + cc * ca, cb * sa, 0,
             cc * sb * ca + sc * sa, sc * sb * ca - cc * sa, cb * ca, 0,
             0,                      0,                      0,       1}};
    // clang-format on
}

Mat4 scaleMatrix(Vec3 s) {
    return {{s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1}};
}

float negatedIf(bool condition, float value) {
    return condition ? -value : value;
}

} // namespace

std::optional<Vec3> readPlacementVec3(const JsonValue* value) {
    const auto number = [](const JsonValue* component) { return jsonFloat(component).value_or(0); };
    if (const std::span<const JsonValue> items = jsonItems(value); items.size() >= 3) {
        return Vec3{number(&items[0]), number(&items[1]), number(&items[2])};
    }
    // An array of fewer than three elements ends here too. An object passes whatever its members
    // are: {"x": 2} gives (2, 0, 0).
    if (!value || value->type != JsonValue::Object) return std::nullopt;
    return Vec3{number(value->find("x")), number(value->find("y")), number(value->find("z"))};
}

Mat4 eulerDegreesMatrix(Vec3 degrees) {
    return eulerMatrix(degrees * toRadians(1));
}

Mat4 sceneModelMatrix(const Placement& placement, const CoordinateCorrection& correction) {
    const auto& [position, rotation, scale, invertX, invertY] = placement;
    // The half turn about X is done by negating Y and Z in the scale. With no inversion a scale of
    // (1, 1, 1) becomes (1, -1, -1); with invertX alone it becomes (-1, -1, 1).
    const bool halfTurn = !correction.sourceIsLcc2;
    // Z flips along with each mirrored axis, which keeps the scene's handedness.
    const Vec3 signedScale{negatedIf(invertX, scale.x), negatedIf(invertY != halfTurn, scale.y),
                           negatedIf((invertX != invertY) != halfTurn, scale.z)};
    const Mat4 turn = multiply(eulerMatrix({rotation.x, rotation.y, -rotation.z}),
                               eulerDegreesMatrix(correction.eulerDegrees));
    Mat4 model = multiply(turn, scaleMatrix(signedScale));
    // Set after the product, so the position is neither turned nor scaled.
    model[12] = position.x;
    model[13] = position.y;
    model[14] = negatedIf(halfTurn, position.z);
    return model;
}

} // namespace mrd
