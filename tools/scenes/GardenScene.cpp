/*
 * Paints a garden as a list of splats, from a seed and a few height and colour functions. Garden
 * does all its work in its constructor: sky and land first, then trees, firs, grass, flowers and
 * lilies, most of them ending in disc or stroke, which append to one shared list. The land's
 * height, the pond and the path are plain functions of a position, so the ground's colours and the
 * places of the plants agree without any stored map. makeGardenScene then converts the finished
 * list.
 */
#include "scenes/GardenScene.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "scenes/Random.h"
#include "scenes/SplatList.h"

// This is a painting: its numbers were chosen by eye. Lengths are metres, colours display values.
namespace mrd::scenes {
namespace {

constexpr float kSolid = 0.99f;
constexpr float kSkyRadius = 90, kLandRadius = 60;
// About unit length (0.3136 + 0.0576 + 0.6288), as the dot products in skyColour and paintGround
// need.
constexpr Vec3 kToSun{-0.56f, 0.24f, -0.793f};
constexpr Vec3 kPond{-1.7f, 0, -4.4f};
constexpr float kPondRadius = 1.6f;

constexpr Vec3 kZenith{0.20f, 0.36f, 0.68f}, kHaze{0.96f, 0.76f, 0.66f}, kSunlight{1, 0.9f, 0.62f};
constexpr Vec3 kGrass{0.36f, 0.56f, 0.2f}, kMoss{0.16f, 0.38f, 0.2f}, kRock{0.38f, 0.38f, 0.58f};
constexpr Vec3 kSand{0.82f, 0.72f, 0.58f}, kWater{0.12f, 0.36f, 0.52f}, kBark{0.3f, 0.2f, 0.16f};
constexpr Vec3 kWhite{1, 0.97f, 0.95f}, kBlossom{1, 0.66f, 0.78f}, kMaple{0.98f, 0.5f, 0.16f};
constexpr Vec3 kPetals[] = {{0.95f, 0.2f, 0.2f}, {1, 0.82f, 0.2f}, {0.6f, 0.42f, 0.95f}, kWhite};

// Eases from 0 at `from` to 1 at `to` and stays level outside. `from` may be the larger one, which
// turns the slope round: ramp(14, 9, reach) is 1 up to 9 and 0 from 14 on. The two must differ, or
// this divides by zero.
float ramp(float from, float to, float value) {
    const float t = std::clamp((value - from) / (to - from), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/// Smooth, between -1 and 1, with features about a unit across.
float waves(float x, float z) {
    return (std::sin(1.7f * x + 1.3f * std::sin(1.1f * z)) +
            std::sin(2.3f * z - 0.9f * x + std::sin(2.9f * x))) /
           2;
}

/// The rotation that takes +Z to `axis`.
Quat facing(Vec3 axis) {
    const Vec3 z = normalizeOr(axis, kUp);
    // For an axis along kUp the cross product vanishes, and kRight takes its place. Each disc that
    // lies flat on the ground or the water depends on this.
    const Vec3 x = normalizeOr(cross(kUp, z), kRight);
    return fromAxes(x, cross(z, x), z);
}

Vec3 skyColour(Vec3 direction) {
    // Without the lower bound the even power below would put a second glow opposite the sun, as -1
    // to the 24th is 1 again.
    const float sunward = std::max(dot(direction, kToSun), 0.0f);
    const Vec3 clear = lerp(kHaze, kZenith, std::sqrt(ramp(0, 1, direction.y)));
    return lerp(clear, kSunlight, 0.8f * std::pow(sunward, 24.0f));
}

// Flat at height 0 up to 8 from the origin, which is where the visitor, the path's near part and
// the pond are. Hills rise from there and peaks from 30. Neither factor falls below zero, as waves
// stays within -1 and 1, so no ground lies under the water's level.
Vec3 onGround(float x, float z) {
    const float reach = std::hypot(x, z);
    const float hills = ramp(8, 22, reach) * (0.9f + 0.9f * waves(x / 9, z / 9));
    const float peaks = ramp(30, 52, reach) * (5 + 4 * waves(x / 15, z / 15) + waves(x / 5, z / 5));
    return {x, hills + peaks, z};
}

// A share of the radius, not metres: about 1 in the middle, 0 at the shore and negative on land.
// The waves move the shore in or out by up to 0.12 * 1.6, some 0.19 m.
float pondDepth(Vec3 at) {
    return 1 - distance(at, kPond) / kPondRadius + 0.12f * waves(at.x, at.z);
}

// Measured along x only, from a line that winds between x = 0 and x = 0.9.
float offPath(Vec3 at) {
    return std::abs(at.x - 0.45f - 0.45f * std::sin(0.6f * at.z + 2.4f));
}

class Garden {
public:
    // The steps share one random sequence, so adding, moving or resizing one changes what all
    // later ones draw. The counts for grass and flowers are attempts, since those that miss the
    // meadow are dropped.
    explicit Garden(uint64_t seed) : random_(seed) {
        paintSky();
        paintLand();
        plantTree(onGround(2.6f, -5.6f), 1.35f, 5, kBlossom);
        plantTree(onGround(-6.5f, -8.5f), 1.3f, 4, kMaple);
        plantTree(onGround(5.5f, 4), 1.2f, 4, kMaple);
        plantTree(onGround(-5, 4.5f), 1.2f, 4, kBlossom);
        repeat(70, &Garden::plantFir);
        repeat(5000, &Garden::plantGrass);
        repeat(700, &Garden::plantFlower);
        repeat(14, &Garden::floatLily);
    }

    const std::vector<Splat>& splats() const { return splats_; }

private:
    void repeat(int times, void (Garden::*step)()) {
        while (times-- > 0) {
            (this->*step)();
        }
    }

    // facing turns the splat's own Z to the normal, so the third scale is its thickness.
    void disc(Vec3 at, Vec3 normal, float radius, Vec3 colour, float opacity = kSolid) {
        splats_.push_back({at, facing(normal), {radius, radius, radius / 8}, colour, opacity});
    }

    // The long axis is Z here. With a scale of length / 2.5, each end lies 1.25 scales from the
    // middle.
    void stroke(Vec3 from, Vec3 to, float radius, Vec3 colour) {
        const Vec3 scale{radius, radius, distance(from, to) / 2.5f};
        splats_.push_back({lerp(from, to, 0.5f), facing(to - from), scale, colour, kSolid});
    }

    Vec3 direction() { return normalizeOr(random_.vector(-1, 1), kUp); }
    Vec3 varied(Vec3 colour, float by) { return colour * random_.between(1 - by, 1 + by); }

    /// A place on the ground, as likely at any distance from the visitor as at any other.
    Vec3 somewhere(float nearest, float farthest) {
        // Drawing the distance evenly puts plants closest together near the visitor: the ring from
        // 1 to 2 gets as many as the one from 5 to 6, which has over three times the area.
        const float reach = random_.between(nearest, farthest);
        const Vec3 at = rotateY(kForward * reach, random_.between(-kPi, kPi));
        return onGround(at.x, at.z);
    }

    // Both limits match the sand in paintGround: the path's sand has faded out at 0.45, and the
    // shore's is half faded at -0.1.
    static bool isMeadow(Vec3 at) { return pondDepth(at) < -0.1f && offPath(at) > 0.45f; }

    void paintSky() {
        constexpr float kStep = 0.07f;
        for (float pitch = -kStep; pitch < kPi / 2; pitch += kStep) {
            // Rings shrink towards the zenith and so take fewer discs: 90 at the horizon, 3 in the
            // last ring. The first ring lies a step below the horizon.
            const float around = std::ceil(2 * kPi * std::cos(pitch) / kStep);
            for (float i = 0; i < around; ++i) {
                const Vec3 to =
                    rotateY({std::cos(pitch), std::sin(pitch), 0}, 2 * kPi * i / around);
                disc(to * kSkyRadius, to, 0.85f * kStep * kSkyRadius, skyColour(to));
            }
        }
        for (const float radius : {3.0f, 1.5f, 1.4f, 1.3f}) {
            disc(kToSun * (kSkyRadius - 8), kToSun, radius, {1, 0.98f, 0.86f});
        }
        for (int cloud = 0; cloud < 16; ++cloud) {
            const Vec3 centre = somewhere(55, 70) + kUp * random_.between(16, 40);
            for (int puff = 0; puff < 24; ++puff) {
                // The height in the cloud also sets the colour below: a puff at -1 is all haze,
                // one at 1 all white.
                const Vec3 offset = random_.vector(-1, 1);
                splats_.push_back({centre + Vec3{8 * offset.x, offset.y, 8 * offset.z},
                                   {},
                                   {2.4f, 0.7f, 2.4f},
                                   lerp(kHaze, kWhite, 0.5f + offset.y / 2),
                                   0.4f});
            }
        }
    }

    /// In rings, with splats that grow with their distance and so look equally fine.
    void paintLand() {
        // Starts just off the centre because the angle's step divides by reach. Up to about 3.2 m
        // the step is 0.07; beyond, it grows with the distance, and each ring has the same 286
        // splats.
        for (float reach = 0.03f; reach < kLandRadius;) {
            const float step = std::max(0.07f, 0.022f * reach);
            for (float angle = 0; angle < 2 * kPi; angle += step / reach) {
                const Vec3 at = rotateY(kForward * reach, angle) + random_.vector(-step, step) / 4;
                paintGround(onGround(at.x, at.z), step);
            }
            reach += step;
        }
    }

    void paintGround(Vec3 at, float step) {
        // The order of the cross product matters: Z before X points up, and the reverse would turn
        // the ground away from the sun. `at` must come from onGround, as the two neighbours do.
        const Vec3 normal = normalizeOr(
            cross(onGround(at.x, at.z + step) - at, onGround(at.x + step, at.z) - at), kUp);
        const float reach = length(at), water = pondDepth(at);

        // The layers go on in order: grass, sand, rock and snow, then light and haze. Water comes
        // last, so that the ground's shading doesn't touch its reflection.
        Vec3 colour = varied(lerp(kMoss, kGrass, 0.6f + 0.4f * waves(at.x, at.z)), 0.08f);
        const float bare = std::max(ramp(0.45f, 0.3f, offPath(at)) * ramp(14, 9, reach),
                                    ramp(-0.14f, -0.06f, water));
        colour = lerp(colour, varied(kSand, 0.1f), bare);
        colour = lerp(lerp(colour, kRock, ramp(26, 38, reach)), kWhite, ramp(8, 10, at.y));
        colour =
            lerp(colour * (0.85f + 0.55f * dot(normal, kToSun)), kHaze, 0.4f * ramp(5, 70, reach));

        const float ripple = 0.12f * waves(2 * at.x, 9 * at.z);
        // The line of sight from an eye 1.6 above the origin to this point, with its height
        // flipped as a level mirror does.
        const Vec3 mirrored = skyColour(normalizeOr({at.x, 1.6f, at.z}, kUp));
        colour = lerp(colour, lerp(kWater, mirrored, 0.45f + ripple), ramp(-0.02f, 0.04f, water));
        disc(at, normal, 0.85f * step, colour);
    }

    void plantTree(Vec3 root, float trunk, int forks, Vec3 leaves) {
        disc(root + Vec3{0.3f, 0.03f, 0.4f}, kUp, 0.8f, kMoss * 0.4f, 0.5f);
        growBranch(root, kUp, trunk, 0.085f * trunk, forks, leaves);
    }

    // Grows one branch and then three thinner ones from its end, until forks is 0. With 5 forks
    // that makes 364 branches, and 324 of them, the last two levels, carry leaves.
    void growBranch(Vec3 from, Vec3 heading, float size, float radius, int forks, Vec3 leaves) {
        constexpr int kPieces = 8;
        const Vec3 bend = direction() * 0.05f;
        for (int piece = 0; piece < kPieces; ++piece) {
            const Vec3 step = heading * (size / kPieces);
            // Each stroke spans 2.5 pieces and overlaps its neighbours, so that a bent branch
            // shows no gaps.
            stroke(from - step, from + step * 1.5f, radius * 0.7f, varied(kBark, 0.2f));
            from += step;
            heading = normalizeOr(heading + bend, kUp);
        }
        if (forks <= 1) growLeaves(from, leaves);
        if (forks == 0) return;

        const Quat frame = facing(heading);
        const float turn = random_.between(0, 2 * kPi);
        for (const float angle : {turn, turn + 2.1f, turn + 4.2f}) {
            const Vec3 outwards = rotate(frame, {std::cos(angle), std::sin(angle), 0});
            const Vec3 next = normalizeOr(heading + outwards * 0.8f + kUp * 0.1f, kUp);
            growBranch(from, next, size * random_.between(0.6f, 0.8f), radius * 0.58f, forks - 1,
                       leaves);
        }
    }

    void growLeaves(Vec3 centre, Vec3 colour) {
        for (int leaf = 0; leaf < 26; ++leaf) {
            const Vec3 outwards = direction();
            const Vec3 lit =
                lerp(colour * 0.8f, lerp(colour, kWhite, 0.45f), 0.5f + outwards.y / 2);
            const Vec3 at = centre + outwards * random_.between(0.05f, 0.32f);
            const Vec3 normal = direction();
            disc(at, normal, 0.036f, varied(lit, 0.05f), 0.95f);
        }
    }

    void plantFir() {
        const Vec3 root = somewhere(15, 30);
        const float height = random_.between(1.8f, 3.4f);
        const Vec3 colour = lerp(kMoss * 0.75f, kHaze, 0.3f * ramp(5, 45, length(root)));
        for (float up = 0.15f; up < 1; up += 0.015f) {
            // One step of 0.015 turns the bough by 2.4 radians, about 137 degrees, so neighbours
            // don't line up. Boughs shorten towards the top, which gives the cone.
            const Vec3 bough = rotateY({0.3f * (1.03f - up), -0.09f, 0}, 160 * up) * height;
            const Vec3 from = root + kUp * (up * height);
            stroke(from, from + bough, 0.025f * height, varied(colour, 0.2f));
        }
    }

    /// Returns the tip.
    Vec3 growStalk(Vec3 root, float height) {
        const Vec3 tip = root + (kUp + direction() * 0.3f) * height;
        stroke(root, tip, 0.004f, varied(kGrass, 0.3f));
        return tip;
    }

    void plantGrass() {
        const Vec3 root = somewhere(0.6f, 6);
        if (isMeadow(root)) growStalk(root, random_.between(0.08f, 0.2f));
    }

    void plantFlower() {
        const Vec3 root = somewhere(1, 8);
        if (!isMeadow(root)) return;
        // Each kind grows in drifts.
        const float drift = 0.5f + 0.49f * waves(root.x / 1.3f + 5, root.z / 1.3f);
        // drift stays between 0.01 and 0.99, so the product is never negative, which the cast
        // couldn't take. A drift of 0.6 gives 4.2, then 4, and the remainder picks colour 0.
        const Vec3 colour = kPetals[static_cast<size_t>(drift * 7) % std::size(kPetals)];
        openFlower(growStalk(root, random_.between(0.2f, 0.42f)), 0.05f, colour);
    }

    void openFlower(Vec3 heart, float radius, Vec3 colour) {
        const Quat frame = facing(kUp + direction() * 0.7f);
        // Six petals: the limit of 6 lies between the last angle, 5.24, and the full turn, so
        // rounding can't add a seventh.
        for (float angle = 0; angle < 6; angle += kPi / 3) {
            const Vec3 petal = rotate(frame, {std::cos(angle), std::sin(angle), 0.4f}) * radius;
            stroke(heart + petal * 0.25f, heart + petal, radius / 4.5f, varied(colour, 0.06f));
        }
        disc(heart + kUp * (radius / 3), kUp, radius / 5, {1, 0.75f, 0.1f});
    }

    void floatLily() {
        // At most 0.88 from the middle along x and z, or 1.25 across the corner, which is inside
        // the shore at its narrowest, 1.41. The offset's y doesn't move the lily but decides below
        // whether it blooms.
        const Vec3 offset = random_.vector(-0.55f, 0.55f) * kPondRadius;
        const Vec3 at = kPond + Vec3{offset.x, 0.08f, offset.z};
        for (float angle = 0; angle < 6; angle += kPi / 4) {
            disc(at + rotateY(kRight * 0.07f, angle), kUp, 0.04f, varied(kGrass, 0.1f));
        }
        if (offset.y > 0) openFlower(at + kUp * 0.04f, 0.08f, kBlossom);
    }

    Random random_;
    std::vector<Splat> splats_;
};

} // namespace

SplatSet makeGardenScene(const SceneOptions& options) {
    // The temporary Garden lives until this statement ends, so the reference from splats() holds
    // during the conversion.
    return toSplatSet(Garden(options.seed).splats());
}

} // namespace mrd::scenes
