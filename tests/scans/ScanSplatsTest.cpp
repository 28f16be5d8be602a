/*
 * Writes synthetic scans, fuses them with buildSplats and checks the splats, statistics, progress
 * and errors that come back. Each depth sample is placed in space through its frame's intrinsics
 * and pose, then gathered in the cells of a voxel grid; cells hit often enough become one splat
 * each. Most tests make frames with frameText and addFrame and give no photo, which leaves the
 * splats grey. One test drives VoxelGrid directly to reach its limit.
 */
#include "scans/ScanSplats.h"

#include <gmock/gmock.h>

#include <cmath>

#include "base/Text.h"
#include "scans/VoxelGrid.h"
#include "scenes/RoomScan.h"
#include "support/TempFolder.h"

namespace mrd::scan {
namespace {

using testing::ElementsAre;
using testing::FloatNear;

// A row-major matrix: no rotation, and a shift of 1 cm along each axis.
constexpr char kPose[] = "1,0,0,0.01, 0,1,0,0.01, 0,0,1,0.01, 0,0,0,1";
constexpr char kNoFrames[] = "the scan has no photo with both a position and depth";

// The stride is 3 for positions and 4 for colours, whose fourth value, the opacity, is left out.
Vec3 element(const SplatArray<float>& array, size_t stride, size_t i) {
    return {array[i * stride], array[i * stride + 1], array[i * stride + 2]};
}

// A frame one row high, whose columns lie `1 / focal` apart at a depth of 1 m.
std::string frameText(size_t columns, double focal, const char* pose = kPose) {
    // The principal point is the centre of the first pixel, so column i at a depth of 1 m lies i /
    // focal to the side of the camera. The width is quoted while the height isn't, so the reader
    // has to take a number in either form.
    return format(
        R"({"cameraToWorld":[%s],"intrinsics":[%g,%g,0.5,0.5],"width":"%zu","height":1,"depthSize":[%zu,1]})",
        pose, focal, focal, columns, columns);
}

// The two files are matched by name, and the depth file is bare floats without a header, so its
// length has to agree with the depthSize in the text. A photo for "1-normal" would be
// images/normal/1.jpg.
void addFrame(const test::TempFolder& scan, const std::string& name, const std::string& text,
              const std::vector<float>& depth) {
    scan.write("frames/" + name + ".json", text);
    scan.write("depth/" + name + ".f32",
               {reinterpret_cast<const char*>(depth.data()), depth.size() * sizeof(float)});
}

TEST(ScanFusion, PutsARoomsWallsInTheirPlaceAndColour) {
    const test::TempFolder scan;
    // The "encoder" stores the bare pixels, and the decoder below hands them back, so no
    // compression loss blurs the colours compared later.
    ASSERT_TRUE(scenes::writeRoomScan(scan.path(), {.depthSize = 64}, [](const Image& photo) {
        return std::vector<uint8_t>(photo.pixels.begin(), photo.pixels.end());
    }));
    const ImageDecoder rawPixels = [](const uint8_t* bytes, size_t size, Image& out, std::string*,
                                      uint64_t) {
        // Bare pixels carry no size, so this holds only for photos of 128 by 128.
        out = {128, 128, {bytes, bytes + size}};
        return true;
    };

    SplatSet splats;
    SplatBuildStats stats;
    ASSERT_TRUE(buildSplats(scan.path(), rawPixels, {}, splats, nullptr, {}, &stats));
    EXPECT_EQ(stats.framesColoured, 24u);
    EXPECT_LT(distance(splats.boundsMin, scenes::kRoomMin), 1e-3f);
    EXPECT_LT(distance(splats.boundsMax, scenes::kRoomMax), 1e-3f);

    size_t rightColour = 0;
    for (size_t i = 0; i < splats.count; ++i) {
        const Vec3 p = element(splats.positions, 3, i);
        const Vec3 low = p - scenes::kRoomMin, high = scenes::kRoomMax - p;
        // The smallest of the six distances is the one to the nearest wall; a splat has to lie
        // within one cell of it.
        ASSERT_LT(std::min({low.x, low.y, low.z, high.x, high.y, high.z}), stats.voxelSize);
        rightColour += distance(element(splats.colours, 4, i), scenes::roomColour(p)) < 0.02f;
    }
    // The rest lie on the borders between colours.
    EXPECT_GT(rightColour, splats.count * 0.9);
}

// A photo whose decode would hold more than a thumbnail's may at its peak, as the decoder says from
// its header, is not decoded: its frame is grey, as with a photo that doesn't decode.
TEST(ScanFusion, LeavesAPhotoGreyWhoseDecodeWouldTakeTooMuch) {
    const test::TempFolder scan;
    addFrame(scan, "1-normal", frameText(2, 1000), {1, 1});
    scan.write("images/normal/1.jpg", "photo");
    // Exactly 128 MiB is still decoded, one byte more is not. The build succeeds both times, so
    // only the colour is lost.
    for (const uint64_t peak : {uint64_t(128) << 20, (uint64_t(128) << 20) + 1}) {
        int decodes = 0;
        const ImageDecoder decoder(
            [&](const uint8_t*, size_t, Image& out, std::string*, uint64_t) {
                ++decodes;
                out = {1, 1, {255, 0, 0, 255}};
                return true;
            },
            [&](const uint8_t*, size_t) -> std::optional<uint64_t> { return peak; });
        SplatSet splats;
        SplatBuildStats stats;
        ASSERT_TRUE(buildSplats(scan.path(), decoder, {}, splats, nullptr, {}, &stats));
        const bool within = peak <= uint64_t(128) << 20;
        EXPECT_EQ(stats.framesColoured, within ? 1u : 0u) << peak;
        // Counting the calls shows that the decoder wasn't run at all, not merely that its result
        // was dropped.
        EXPECT_EQ(decodes, within ? 1 : 0) << peak;
    }
}

TEST(ScanFusion, ACellBecomesOneSplatAtTheMeanOfItsUsableSamples) {
    const test::TempFolder scan;
    // With so long a focal length all seven samples lie on one line of sight. Those at 4.992 and 5
    // m share a cell; 5.001, NaN and both 0.05 are unusable and leave no trace; the one at 2 m
    // gets a cell of its own.
    addFrame(scan, "1-normal", frameText(7, 1e9), {4.992f, 5, 5.001f, NAN, 0.05f, 0.05f, 2});
    SplatSet splats;
    SplatBuildStats stats;
    ASSERT_TRUE(buildSplats(scan.path(), {}, {}, splats, nullptr, {}, &stats));
    EXPECT_EQ(stats.voxels, 2u);
    // The cell at 2 m was hit once, which is too few to keep it.
    ASSERT_EQ(splats.count, 1u);
    // The camera looks along -Z, so z is 0.01 - (4.992 + 5) / 2 = -4.986. Had 5.001 been taken in,
    // it would be about -4.9877.
    EXPECT_LT(distance(element(splats.positions, 3, 0), {0.01f, 0.01f, -4.986f}), 1e-5f);
    EXPECT_LT(distance(element(splats.colours, 4, 0), {0.6f, 0.6f, 0.6f}), 1e-6f);
    EXPECT_EQ(splats.colours[3], 0.95f);
    EXPECT_THAT(splats.scales, testing::Each(FloatNear(0.011f, 1e-7f)));
    EXPECT_THAT(splats.rotations, ElementsAre(0, 0, 0, 1));
}

TEST(ScanFusion, HostileFramesAreSkipped) {
    const auto edited = [](const std::string& from, const std::string& to) {
        std::string text = frameText(2, 1000);
        // `from` has to occur in the text: otherwise find returns npos and replace throws.
        return text.replace(text.find(from), from.size(), to);
    };
    // The first two names lack a usable part after the dash: ".." would lead up a folder. The next
    // asks for three samples where the file holds two, and the rest give sizes, a pose or
    // intrinsics that are huge, not finite or, for the focal length, zero. Each scan has just this
    // frame, so skipping it leaves none.
    const std::pair<std::string, std::string> cases[] = {
        {"1-..", frameText(2, 1000)},
        {"nodash", frameText(2, 1000)},
        {"1-a", frameText(3, 1000)},
        {"1-a", edited("[2,1]", "[2000000000,2000000000]")},
        {"1-a", edited("[2,1]", "[1e39,1]")},
        {"1-a", edited("\"2\"", "nan")},
        {"1-a", edited("[1,", "[nan,")},
        {"1-a", edited(",0.5]", ",inf]")},
        {"1-a", frameText(2, 0)},
    };
    for (const auto& [name, text] : cases) {
        const test::TempFolder scan;
        addFrame(scan, name, text, {1, 1});
        SplatSet splats;
        std::string error;
        EXPECT_FALSE(buildSplats(scan.path(), {}, {}, splats, &error));
        EXPECT_EQ(error, kNoFrames) << name << " " << text;
    }
}

TEST(ScanFusion, PointsBeyondTheGridAreDropped) {
    const test::TempFolder scan;
    // The first frame stands 21 km away. In the second even the column on the axis ends up
    // outside, as 4 times 1e308 overflows to infinity. Both frames are well formed, so the error
    // is about voxels and not about missing frames.
    addFrame(scan, "1-a", frameText(2, 1e9, "1,0,0,21000, 0,1,0,0, 0,0,1,0, 0,0,0,1"), {1, 1});
    addFrame(scan, "2-a", frameText(3, 1e-300, "1e300,0,0,0, 0,1,0,0, 0,0,1e308,0, 0,0,0,1"),
             {4, 4, 4});
    SplatSet splats;
    std::string error;
    EXPECT_FALSE(buildSplats(scan.path(), {}, {}, splats, &error));
    EXPECT_EQ(error, "no voxel was hit often enough to keep");
}

TEST(ScanFusion, TooManyCellsCoarsenThenLoseTheLeastHitThenAreThinned) {
    // Forty spots 10 cm apart, which no cell size joins, each hit twice.
    const test::TempFolder scan;
    for (const char* name : {"1-a", "2-a"}) {
        addFrame(scan, name, frameText(40, 10), std::vector<float>(40, 1));
    }
    SplatSet splats;
    SplatBuildStats stats;
    // Forty cells are one more than allowed, so the cells are enlarged, but only up to 5 cm. As
    // that joins no spots, all 40 remain and the limit is exceeded rather than the scan refused.
    ASSERT_TRUE(buildSplats(scan.path(), {}, {.maxVoxels = 39}, splats, nullptr, {}, &stats));
    EXPECT_NEAR(stats.voxelSize, 0.05, 1e-9);
    EXPECT_EQ(splats.count, 40u);

    // Every cell has two hits, so asking for more would leave nothing; the splats are thinned
    // instead.
    ASSERT_TRUE(buildSplats(scan.path(), {}, {.maxSplats = 20}, splats, nullptr));
    EXPECT_EQ(splats.count, 20u);
    // The spots span 3.9 m. Keeping just the first 20 would leave 1.9 m, so this shows that the
    // thinning is spread over the whole.
    EXPECT_GT(splats.boundsMax.x - splats.boundsMin.x, 3);

    // Now the first five spots have three hits and the others two. Dropping the least hit leaves
    // five, which is under the limit, so no thinning follows. The last of them lies at 4 * 0.1 +
    // 0.01 = 0.41.
    addFrame(scan, "3-a", frameText(5, 10), std::vector<float>(5, 1));
    ASSERT_TRUE(buildSplats(scan.path(), {}, {.maxSplats = 20}, splats, nullptr));
    EXPECT_EQ(splats.count, 5u);
    EXPECT_NEAR(splats.boundsMax.x, 0.41f, 1e-5f);
}

TEST(VoxelGrid, StopsTakingCellsAtItsLimitInsteadOfGrowing) {
    // Seven tenths of 65536 slots, rounded down, is 45875 cells.
    constexpr size_t kSlots = 65536, kMostCells = kSlots * 7 / 10;
    VoxelGrid grid(1, 0, kSlots);
    for (size_t i = 0; i < kMostCells; ++i) {
        grid.add({double(i), 0, 0}, {}, 1);
    }
    EXPECT_FALSE(grid.full());
    // A point in a cell that exists is still taken; the next one needs a new cell, which is
    // refused and marks the grid as full.
    grid.add({0, 0, 0}, {}, 1);
    grid.add({-1, 0, 0}, {}, 1);
    EXPECT_TRUE(grid.full());
    EXPECT_EQ(grid.count(), kMostCells);
    // Cells twice as large join 0 with 1, 2 with 3 and so on; the count is odd, so the last one
    // stays alone.
    EXPECT_EQ(grid.resampled(2).count(), (kMostCells + 1) / 2);
}

TEST(ScanFusion, ReportsProgressAndStopsWhenCancelled) {
    const test::TempFolder scan;
    for (int i = 0; i < 10; ++i) {
        // A stride of 3 takes frames 0, 3, 6 and 9, so each is a quarter of the work. The broken
        // frame 3 is skipped but still moves the progress on.
        addFrame(scan, format("%d-a", i), i == 3 ? "broken" : frameText(2, 1000), {1, 1});
    }
    std::atomic<bool> cancel = false;
    std::vector<float> reported;
    const auto cancelHalfWay = [&](float fraction) {
        reported.push_back(fraction);
        // Set from within the callback, so the build has to look at the flag again before its
        // third frame; 0.75 is never reported.
        cancel = fraction >= 0.5f;
    };
    SplatSet splats;
    std::string error;
    EXPECT_FALSE(buildSplats(scan.path(), {}, {.frameStride = 3, .cancel = &cancel}, splats, &error,
                             cancelHalfWay));
    EXPECT_EQ(error, "cancelled");
    EXPECT_THAT(reported, ElementsAre(0.25f, 0.5f));
}

} // namespace
} // namespace mrd::scan
