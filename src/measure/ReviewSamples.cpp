/*
 * Supplies the fixed data that the fixtures are filled with. The lists are function-level statics,
 * built on first use and alive until the program ends, because menu states keep pointers to them.
 * The renamed scans and the thumbnails derive from sampleScans(), so they follow any change made
 * there. The states, the coverage grids and the picture are made anew for each call and belong to
 * the caller.
 */
#include "measure/ReviewSamples.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Vec3.h"

namespace quest {
namespace {

using mrd::scan::ScanInfo;

// Every photo counts as posed. Megabytes are decimal: 912 becomes 912,000,000 bytes.
ScanInfo makeSampleScan(std::string name, int32_t photos, int32_t depthFrames, double seconds,
                        uint64_t megabytes, bool sent) {
    return {.name = std::move(name),
            .photos = photos,
            .depthFrames = depthFrames,
            .posedFrames = photos,
            .seconds = seconds,
            .bytes = megabytes * 1'000'000,
            .sent = sent};
}

// Sets titles only and leaves the names, which serve as ids. Two scans share a title, and those
// after the third have none.
std::vector<ScanInfo> makeRenamedSampleScans() {
    std::vector<ScanInfo> scans = sampleScans();
    scans[0].title = "Living room";
    scans[1].title = "Kitchen";
    scans[2].title = "Living room";
    return scans;
}

std::map<std::string, std::string> makeSampleThumbnails() {
    std::map<std::string, std::string> thumbnails;
    for (const ScanInfo& scan : sampleScans()) {
        thumbnails[scan.name] = kSamplePictureName;
    }
    // Leaves one scan without a picture.
    thumbnails.erase(sampleScans()[2].name);
    return thumbnails;
}

// Sets twelve cells and leaves the others at zero. The three numbers of the cells add up to 54, 52
// and 172.
CoverageGrid partCoveredGrid() {
    constexpr CoverageCell kGood{2, 6, 40}, kThin{14, 12, 6}, kGlimpsed{9, 2, 0}, kUnseen{};
    return {kGood,   kThin,   kThin,   kGlimpsed, kGlimpsed, kUnseen,
            kUnseen, kUnseen, kUnseen, kGood,     kGood,     kGood};
}

// The colour, 0 to 255, at fractions of the picture's width and height.
mrd::Vec3 duskColor(float across, float down) {
    constexpr float kHorizon = 0.62f;
    constexpr float kGlowCentre = 0.66f;
    constexpr float kGlowNarrowness = 9;
    // The sky blends from (40, 52, 96) at the top to (240, 148, 86) at the horizon.
    if (down < kHorizon) return mrd::Vec3{40, 52, 96} + mrd::Vec3{200, 96, -10} * (down / kHorizon);

    // 1 at the horizon, falling to 0 at the bottom edge.
    const float light = 1 - (down - kHorizon) / (1 - kHorizon);
    const float offset = (across - kGlowCentre) * kGlowNarrowness;
    // A bell curve across the picture: 1 at the glow's centre and about 0.37 a ninth of the width
    // away. Multiplied by `light`, it fades towards the bottom.
    const float glow = std::exp(-offset * offset) * light;
    return mrd::Vec3{30, 44, 70} + mrd::Vec3{60, 40, 20} * light + mrd::Vec3{150, 100, 40} * glow;
}

} // namespace

// The fixtures pick scans by position, so keep the order: index 2 has to stay the one without
// depth frames.
const std::vector<ScanInfo>& sampleScans() {
    static const std::vector<ScanInfo> scans = {
        makeSampleScan("20261218-194704", 424, 380, 252, 912, false),
        makeSampleScan("20261218-181230", 310, 296, 188, 655, true),
        makeSampleScan("20261217-210455", 96, 0, 61, 201, false),
        makeSampleScan("20261216-093011", 512, 470, 301, 1104, true),
        makeSampleScan("20261214-170342", 288, 260, 170, 610, false),
        makeSampleScan("20261212-120000", 140, 122, 80, 296, false),
    };
    return scans;
}

const std::vector<ScanInfo>& renamedSampleScans() {
    static const std::vector<ScanInfo> scans = makeRenamedSampleScans();
    return scans;
}

const std::vector<ScanInfo>& emptySampleScans() {
    static const std::vector<ScanInfo> scans;
    return scans;
}

const std::map<std::string, std::string>& sampleThumbnails() {
    static const std::map<std::string, std::string> thumbnails = makeSampleThumbnails();
    return thumbnails;
}

// Only the first row is marked as current.
const std::vector<PortalRow>& samplePortals() {
    static const std::vector<PortalRow> rows = {
        {.title = "The lobby", .current = true},
        {"Kitchen and dining room"},
        {"Upstairs hall"},
        {"The garden at dusk"},
        {"A rather long name for the rooftop terrace and its view"},
        {"Garage"},
    };
    return rows;
}

const std::vector<PortalRow>& twoSamplePortals() {
    static const std::vector<PortalRow> rows = {{"Kitchen"}, {"Garden"}};
    return rows;
}

const CatalogEntry& sampleCatalogEntry() {
    static const CatalogEntry entry{
        .id = "sample",
        .name = "Harbour Lighthouse at Dusk",
        .ownerDisplayName = "Meridel",
        .description =
            "A lighthouse on the harbour wall, captured at dusk with the lamp lit and boats "
            "coming in.",
        .views = 12840};
    return entry;
}

MenuState makeLibraryMenuState(Screen screen) {
    return {.screen = screen, .scansListed = true, .scans = &sampleScans()};
}

MenuState makeHomeMenuState() {
    MenuState state = makeLibraryMenuState(Screen::Home);
    state.localSplats = 1'240'000;
    return state;
}

// Selects the first sample scan and makes it the only one to send. Fixtures that need other values
// change them on the returned copy.
MenuState makeSendMenuState(SendStep step) {
    MenuState state = makeLibraryMenuState(Screen::SendScan);
    state.selectedScanId = sampleScans().front().name;
    state.sendScanIds = {state.selectedScanId};
    state.send = {.step = step, .pairingCode = "P3 8X", .computerAddress = "192.168.1.24"};
    state.canSend = true;
    return state;
}

CaptureStatus makeSampleCaptureStatus(CaptureState state) {
    return {.state = state, .seconds = 134, .frames = 106, .depthFrames = 95};
}

// `complete` matters only when `started` is true. A grid that isn't started has values in its
// first cell alone.
CoverageGrid makeSampleCoverage(bool started, bool complete) {
    CoverageGrid grid{};
    if (!started) {
        grid[0] = {4, 2, 0};
    } else if (!complete) {
        grid = partCoveredGrid();
    } else {
        std::fill_n(grid.begin(), kCoverageDirections, CoverageCell{1, 3, 30});
    }
    // The room cell is the sum over all directions. The loop adds to what the cell holds, so it
    // must still be zero here.
    for (size_t i = 0; i < kCoverageDirections; ++i) {
        grid[kRoomCell].need += grid[i].need;
        grid[kRoomCell].more += grid[i].more;
        grid[kRoomCell].done += grid[i].done;
    }
    return grid;
}

// Returns four bytes per pixel, row by row from the top, the exact size that encodePng asks for:
// 480 x 320 gives 614,400 bytes. A side of 0 or less gives an empty picture.
std::vector<uint8_t> makeSamplePicture(int width, int height) {
    const auto fraction = [](int index, int count) {
        // Dividing by `count - 1` makes the last index exactly 1, as 479 / 479 for a width of 480.
        // The max avoids a division by zero when there is one pixel.
        return float(index) / float(std::max(count - 1, 1));
    };
    std::vector<uint8_t> rgba;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const mrd::Vec3 color = duskColor(fraction(column, width), fraction(row, height));
            for (const float channel : {color.x, color.y, color.z, 255.f}) {
                // Clamped first, since converting a float outside the range of uint8_t is
                // undefined. The fourth channel, 255, makes the pixel opaque.
                rgba.push_back(uint8_t(std::clamp(channel, 0.f, 255.f)));
            }
        }
    }
    return rgba;
}

} // namespace quest
