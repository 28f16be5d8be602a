#include "scenes/SeededScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scenes/Random.h"

namespace mrd::scenes {
namespace {

constexpr uint32_t kMaxPaletteEntries = 1 << 16;

// Point `index` of a spiral that covers the unit sphere evenly.
Vec3 onSphere(uint32_t index, uint32_t count) {
    const float y = float(1 - (2.0 * index + 1) / count);
    const float turns = float(std::fmod(index * std::numbers::phi, 1.0));
    return rotateY({std::sqrt(1 - y * y), y, 0}, 2 * kPi * turns);
}

void addSh(SplatSet& set, uint32_t bands, Random& random) {
    set.shBands = bands;
    set.shPaletteSize = std::clamp(set.count / 4, 1u, kMaxPaletteEntries);
    set.shPalette.resize(set.shPaletteSize * shEntryFloats(bands));
    for (float& coefficient : set.shPalette) {
        coefficient = random.between(-0.1f, 0.1f);
    }
    set.shLabels.resize(set.count);
    for (int32_t& label : set.shLabels) {
        label = int32_t(random.next() % set.shPaletteSize);
    }
}

} // namespace

SplatSet makeSeededScene(const SceneOptions& options) {
    Random random(options.seed);
    SplatSet set;
    set.reset(options.splats, 0);
    const float spacing = std::sqrt(4 * kPi / float(std::max(set.count, 100u)));
    for (size_t i = 0; i < set.count; ++i) {
        const Vec3 direction = onSphere(uint32_t(i), set.count);
        const Vec3 position = kSeededSceneCentre + direction * random.between(0.95f, 1.05f);
        const Vec3 colour = direction * 0.35f + random.vector(0.35f, 0.65f);
        const Vec3 scale = random.vector(0.2f, 1.0f) * spacing;
        for (int axis = 0; axis < 3; ++axis) {
            set.positions[3 * i + axis] = position[axis];
            set.scales[3 * i + axis] = scale[axis];
            set.colours[4 * i + axis] = colour[axis];
        }
        set.colours[4 * i + 3] = random.between(0.3f, 0.99f);
        const Vec3 axis = random.vector(-1, 1);
        set.setRotation(i, random.between(-1, 1), axis.x, axis.y, axis.z);
    }
    if (options.shBands > 0) addSh(set, options.shBands, random);
    set.computeBounds();
    return set;
}

} // namespace mrd::scenes
