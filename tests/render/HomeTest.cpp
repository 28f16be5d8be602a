/*
 * Draws the home scene off-screen and compares single pixels, or whole pictures, with what is
 * expected. Most tests go through the fixture, which records the home renderer's draw into a ring
 * of eye images and reads the result back; world points are turned into pixels with the same eye
 * parameters that were drawn. Some tests keep frames unfinished on purpose, so that state shared
 * between frames shows up as a wrong colour or a validation finding. The icosphere is checked on
 * the CPU alone.
 */
#include "render/GpuTest.h"
#include "render/HomeRenderer.h"
#include "render/Icosphere.h"

namespace mrd::test {
namespace {

using Pixel = Picture::Pixel;

constexpr Vec3 kHead{0, 1.3f, 0};

HomeTile halves(uint32_t slot, Pixel top, Pixel bottom) {
    HomeTile tile{slot, std::vector<uint8_t>(kHomeTileBytes)};
    for (size_t i = 0; i < kHomeTileBytes; ++i) {
        // Pixels are four bytes each, so i % 4 picks the channel, and the first half of the bytes
        // holds the upper rows.
        tile.pixels[i] = (i < kHomeTileBytes / 2 ? top : bottom)[i % 4];
    }
    return tile;
}

class HomeTest : public GpuTest {
protected:
    std::unique_ptr<HomeRenderer> makeHome(VkFormat format, uint32_t views = 2) const {
        std::string error;
        auto made = createVulkanHome(device(), format, views, 3, false, &error);
        require(made != nullptr, error);
        return made;
    }

    size_t record(EyeRing& eyes, const HomeParams& params) {
        return eyes.record([&](VkCommandBuffer commands, const FrameTarget& target) {
            return home->draw(commands, target, frame, params);
        });
    }

    Picture shoot(const HomeParams& params) { return ring.picture(record(ring, params)); }

    EyeRing ring{device(), {.size = 128}};
    // Members are destroyed in reverse order, so the renderer goes before the ring waits for its
    // queue. A test must have fetched its last picture by then, or the GPU could still be using
    // the renderer.
    std::unique_ptr<HomeRenderer> home = makeHome(VK_FORMAT_R8G8B8A8_UNORM);
    const FrameParams frame = eyesAt(kHead);
};

TEST_F(HomeTest, ShowsSkyGroundAndEmblemAtEachFramesOwnTime) {
    const HomeParams start, later{.time = 10, .spin = kPi / 2};
    record(ring, start);
    // Both frames are recorded before either is submitted. If they shared one copy of the time and
    // spin, the first picture would show the values of the second.
    record(ring, later);
    const Picture first = ring.picture(0), second = ring.picture(1);

    const Vec3 rim = start.centre + kRight * 0.38f;
    for (uint32_t eye = 0; eye < 2; ++eye) {
        EXPECT_THAT(first.at(0, 0, eye), IsColour(23, 32, 27, 1));
        EXPECT_THAT(first.at(frame, start.centre, eye), IsColour(207, 209, 212, 6));
        EXPECT_GT(first.at(frame, rim, eye)[0], 2 * first.at(frame, rim, eye)[2]);
        // A quarter turn takes the rim away from this point, so the dark background shows where
        // the first frame had the emblem.
        EXPECT_LT(second.at(frame, rim, eye)[0], 60) << "edge on, the emblem is narrower";
    }
    // After 10 s the rings have drifted by half their spacing.
    const Vec3 onARing{0.7f, 0, -2};
    EXPECT_GT(first.at(frame, onARing)[1], second.at(frame, onARing)[1] + 6);
}

TEST_F(HomeTest, CardsShowTheirOwnTilesUprightAndPassBehindTheEmblem) {
    constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
    // Slot 10 comes twice, and the later red and green must win. Slot 64 and the tile without
    // pixels must leave no trace: the cards below expect slot 63 to stay blue and slot 0 to look
    // unwritten.
    const HomeTile tiles[] = {halves(10, kBlue, kBlue),
                              halves(10, kRed, kGreen),
                              halves(63, kBlue, kBlue),
                              halves(64, kRed, kRed),
                              {.index = 0}};
    record(ring, {});
    // The frame is submitted but not waited for, so the tiles are set while the GPU may still be
    // drawing with this renderer.
    ring.submit();
    ASSERT_TRUE(home->setTiles(tiles, nullptr));

    const auto card = [](Vec3 offset, float tile, float highlight = 0) {
        return HomeInstance{kHead + offset, 0.25f, tile, highlight};
    };
    const HomeParams params{.instances = {card({0, 0, -3}, 63), card({-0.9f, 0, -1.5f}, 10, 1),
                                          card({0.9f, 0, -1.5f}, 63), card({0, 0.9f, -1.5f}, 0),
                                          card({0, -0.9f, -1.5f}, HomeInstance::kNoTile),
                                          card({0, 1, 0}, 10)}};
    const Picture picture = shoot(params), empty = shoot({});
    const auto on = [&](size_t index, float up = 0) {
        // `up` counts in card sizes of 0.25: 0.3 lies in the upper half of a card, -0.3 in the
        // lower, and 1.11 is about 0.28 above the centre, just past the edge, where the highlight
        // ring shows.
        return picture.at(frame, params.instances[index].position + kUp * (up * 0.25f));
    };
    // Card 0 lies straight behind the emblem, so its pixel must equal that of a picture without
    // cards.
    EXPECT_EQ(on(0), empty.at(frame, params.instances[0].position));
    EXPECT_THAT(on(1, 0.3f), IsColour(226, 4, 4, 10));
    EXPECT_THAT(on(1, -0.3f), IsColour(3, 226, 4, 10));
    EXPECT_THAT(on(1, 1.11f), IsColour(255, 129, 92, 30));
    EXPECT_THAT(on(2), IsColour(3, 4, 229, 3));
    // The right eye sees the same card in another column: at x = 0.9 and 1.5 ahead, the left eye
    // gets 64 * (1 + 0.932 / 1.5), column 103, and the right eye 64 * (1 + 0.868 / 1.5), column
    // 101.
    EXPECT_THAT(picture.at(frame, params.instances[2].position, 1), IsColour(3, 4, 229, 3));
    EXPECT_LT(on(2, 1.2f)[0], 40) << "no ring without a highlight";
    EXPECT_THAT(on(3), IsColour(31, 42, 36, 2)) << "a slot that was never written";
    EXPECT_THAT(on(4), IsColour(55, 65, 55, 5)) << "the placeholder";
}

TEST_F(HomeTest, OnlyTheFirstInstancesAreDrawn) {
    const auto particle = [](float x) {
        return HomeInstance{.position = kHead + Vec3{x, 0, -1},
                            .size = 0.2f,
                            .opacity = 0.5f,
                            .kind = HomeInstance::kParticle};
    };
    HomeParams params{.instances = std::vector(kMaxHomeInstances - 1, HomeInstance{})};
    // The first particle takes the last place within the limit, and the second is one too many and
    // must be left out.
    params.instances.insert(params.instances.end(), {particle(-0.6f), particle(0.6f)});
    const Picture picture = shoot(params);
    EXPECT_THAT(picture.at(frame, particle(-0.6f).position), IsColour(138, 141, 135, 4));
    EXPECT_LT(picture.at(frame, particle(0.6f).position)[0], 40);
}

TEST_F(HomeTest, LooksTheSameInSrgbInOneViewAndAfterAnotherSize) {
    const Picture expected = shoot({});
    {
        EyeRing smaller(device(), {.size = 32});
        record(smaller, {});
        // The small frame is still unfinished when the large one is drawn, so anything the
        // renderer replaces for the new size may still be in use.
        smaller.submit();
        EXPECT_EQ(shoot({}).differenceFrom(expected), 0);
    }

    EyeRing srgb(device(), {.size = 128, .format = VK_FORMAT_R8G8B8A8_SRGB, .layers = 1});
    home = makeHome(VK_FORMAT_R8G8B8A8_SRGB, 1);
    Picture leftEye = expected;
    // The eyes are stored one after the other, so the first 128 * 128 pixels are the left eye's,
    // the one that a single-layer image shows.
    leftEye.pixels.resize(128 * 128);
    // A power of 2.2 is not quite the sRGB curve in the darks.
    EXPECT_LE(srgb.picture(record(srgb, {})).differenceFrom(leftEye), 9);
    home.reset();
}

// With the eyes inside the emblem, its surface crosses each view's near plane, and Mesa's software
// driver needs the lead-in to keep the right eye's clipped triangles out of the left eye's layer:
// each eye shows what a view of its own does.
TEST_F(HomeTest, EachEyeShowsTheEmblemThatItsViewClips) {
    const FrameParams close = eyesAt(HomeParams{}.centre + Vec3{0.1f, 0, 0.22f});
    const auto drawn = [&](EyeRing& eyes, const FrameParams& params) {
        return eyes.picture(eyes.record([&](VkCommandBuffer commands, const FrameTarget& target) {
            return home->draw(commands, target, params, {});
        }));
    };
    const Picture both = drawn(ring, close);
    EyeRing single(device(), {.size = 128, .layers = 1});
    home = makeHome(VK_FORMAT_R8G8B8A8_UNORM, 1);
    for (uint32_t eye = 0; eye < 2; ++eye) {
        FrameParams alone = close;
        // A renderer with one view draws the first eye, so the eye under test is put there.
        alone.eyes = {close.eyes[eye], close.eyes[eye]};
        Picture shown = both;
        // For eye 1 this removes the first 16,384 pixels, which moves the right eye's to the
        // front; for eye 0 it removes nothing, and the resize cuts off the other eye.
        shown.pixels.erase(shown.pixels.begin(), shown.pixels.begin() + eye * 128 * 128);
        shown.pixels.resize(128 * 128);
        EXPECT_EQ(shown.differenceFrom(drawn(single, alone)), 0) << "eye " << eye;
    }
    home.reset();
}

TEST(Icosphere, IsAClosedUnitSphere) {
    const Mesh mesh = makeIcosphere(4);
    // Four subdivisions of an icosahedron give 20 * 4^4 = 5120 triangles, hence 15,360 indices,
    // and 10 * 4^4 + 2 = 2562 vertices if neighbouring triangles share theirs.
    ASSERT_EQ(mesh.positions.size(), 2562u);
    ASSERT_EQ(mesh.indices.size(), 15'360u);
    float volume = 0;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const auto corner = [&](size_t k) { return mesh.positions.at(mesh.indices[i + k]); };
        // Adds the signed volume of the tetrahedron between the origin and each triangle. The sum
        // comes to 4/3 pi, about 4.19, if the surface is closed and its triangles all wind
        // outwards; a reversed triangle would subtract its share.
        volume += dot(corner(0), cross(corner(1), corner(2))) / 6;
    }
    EXPECT_NEAR(volume, 4 * kPi / 3, 0.01f);
}

} // namespace
} // namespace mrd::test
