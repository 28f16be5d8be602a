/*
 * Gathers weighted points in a hash table of cubic cells, each of which keeps the sums of its
 * samples and not the samples. addDepthFrame turns depth pixels into world points and hands them
 * to add, which packs a point's three cell indices into a key, finds its slot and adds to the sums
 * there. meanOf undoes the packing to give back positions, which resampled feeds to a second grid.
 * Keys and cells are parallel arrays that share slot numbers, so rehash moves both.
 */
#include "scans/VoxelGrid.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

namespace mrd::scan {
namespace {

constexpr size_t kMinCapacity = 65536;
constexpr int kIndexBits = 21;
// Makes indices non-negative for packing: -2 is stored as 1048574. Three fields take 63 bits, so
// no key can equal kEmpty, which has all 64 set.
constexpr int64_t kIndexBias = int64_t(1) << (kIndexBits - 1);
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
constexpr uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15;
constexpr uint8_t kGrey = 153;

// Linear probing slows down steeply above 70%.
bool overloaded(size_t cells, size_t capacity) {
    // In whole numbers: 65536 slots take 45875 cells, and one more is too many.
    return capacity * 7 < cells * 10;
}

bool isUsable(const Image* photo) {
    return photo && photo->width > 0 && photo->height > 0 &&
           photo->pixels.size() >= size_t(photo->width) * photo->height * 4;
}

// One row or column of a depth map.
struct SampleLine {
    double slope;   // of its rays against the viewing axis
    uint32_t pixel; // the row or column of the decoded photo under it
};

std::vector<SampleLine> sampleLines(int32_t samples, int32_t photoSize, double centre, double focal,
                                    uint32_t decodedSize) {
    std::vector<SampleLine> lines(static_cast<size_t>(samples));
    const double step = double(photoSize) / samples;
    for (int32_t i = 0; i < samples; ++i) {
        const double at = (i + 0.5) * step;
        // The intrinsics are for the full photo, the pixel for the decoded one, which may be
        // smaller. With 256 samples over 1920 pixels, sample 0 lies at 3.75; decoded at 960 wide,
        // that is pixel 1. The minimum keeps rounding from leading past the edge.
        lines[i] = {(at - centre) / focal,
                    std::min(uint32_t(decodedSize * at / photoSize), decodedSize - 1)};
    }
    return lines;
}

} // namespace

VoxelGrid::VoxelGrid(double size, size_t expectedCells, size_t maxSlots)
    : size_(size), invSize_(1 / size), maxSlots_(std::max(maxSlots, kMinCapacity)) {
    assert(std::has_single_bit(maxSlots_));
    size_t capacity = kMinCapacity;
    while (capacity < maxSlots_ && overloaded(expectedCells, capacity)) {
        capacity *= 2;
    }
    rehash(capacity);
}

void VoxelGrid::add(const Point& point, const Colour& colour, uint32_t weight) {
    uint64_t key = 0;
    std::array<float, 3> offsets;
    for (int axis = 0; axis < 3; ++axis) {
        const double scaled = point[axis] * invSize_;
        // Written so that NaN fails too. It has to come before the cast, which is undefined for
        // values that don't fit.
        if (!(scaled >= 1 - kIndexBias && scaled < kIndexBias)) return;
        // std::floor is a library call on the baseline processor.
        const int64_t index = int64_t(scaled) - (scaled < double(int64_t(scaled)));
        key = key << kIndexBits | uint64_t(index + kIndexBias);
        // With cells of 0.02, -0.03 scales to -1.5 and goes to cell -2, 0.01 above its lower
        // corner.
        offsets[axis] = float((point[axis] - double(index) * size_) * weight);
    }

    if (full_) return;
    if (overloaded(count_ + 1, keys_.size())) {
        // The old table lives on while the new one fills, so half as much again is taken briefly.
        if (keys_.size() >= maxSlots_) {
            full_ = true;
            return;
        }
        rehash(keys_.size() * 2);
    }
    // Looked up only after any growth, which changes the slots.
    const size_t slot = slotFor(key);
    count_ += std::exchange(keys_[slot], key) == kEmpty;

    VoxelCell& cell = cells_[slot];
    for (int i = 0; i < 3; ++i) {
        cell.offsets[i] += offsets[i];
        cell.colour[i] += colour[i];
    }
    cell.hits += weight;
}

void VoxelGrid::addDepthFrame(const ScanFrame& frame, std::span<const float> depth,
                              const Image* photo, double nearDepth, double farDepth) {
    assert(depth.size() == frame.depthSamples());
    const Image grey{1, 1, {kGrey, kGrey, kGrey, UINT8_MAX}};
    const Image& colours = isUsable(photo) ? *photo : grey;
    const auto columns =
        sampleLines(frame.depthWidth, frame.width, frame.cx, frame.fx, colours.width);
    const auto rows =
        sampleLines(frame.depthHeight, frame.height, frame.cy, frame.fy, colours.height);
    const std::array<double, 16>& m = frame.cameraToWorld;

    const float* sample = depth.data();
    for (const SampleLine& row : rows) {
        const uint8_t* pixels = colours.pixels.data() + size_t(row.pixel) * colours.width * 4;
        for (const SampleLine& column : columns) {
            const double d = *sample++;
            if (!(d > nearDepth && d <= farDepth)) continue;
            // Image rows run downwards, while the camera's y axis points up and it looks along -z.
            const double x = column.slope * d, y = -row.slope * d, z = -d;
            const uint8_t* rgb = pixels + size_t(column.pixel) * 4;
            add({m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                 m[8] * x + m[9] * y + m[10] * z + m[11]},
                {rgb[0], rgb[1], rgb[2]}, 1);
        }
    }
}

VoxelGrid VoxelGrid::resampled(double size) const {
    // No old cell can make more than one new one, so a table sized for count_ neither grows nor
    // fills up here.
    VoxelGrid grid(size, count_, maxSlots_);
    forEachCell(
        [&](const Point& mean, const VoxelCell& cell) { grid.add(mean, cell.colour, cell.hits); });
    return grid;
}

VoxelGrid::Point VoxelGrid::meanOf(uint64_t key, const VoxelCell& cell) const {
    Point mean;
    for (int axis = 2; axis >= 0; --axis, key >>= kIndexBits) {
        const int64_t index = int64_t(key & kIndexMask) - kIndexBias;
        mean[axis] = cell.offsets[axis] / float(cell.hits) + double(index) * size_;
    }
    return mean;
}

// The slot that holds the key, or the empty one where it belongs.
size_t VoxelGrid::slotFor(uint64_t key) const {
    size_t slot = key * kFibonacciMultiplier >> shift_;
    // Ends because at least 30% of the slots stay empty.
    while (keys_[slot] != key && keys_[slot] != kEmpty) {
        slot = (slot + 1) & (keys_.size() - 1);
    }
    return slot;
}

void VoxelGrid::rehash(size_t capacity) {
    const auto oldKeys = std::exchange(keys_, std::vector<uint64_t>(capacity, kEmpty));
    const auto oldCells = std::exchange(cells_, std::vector<VoxelCell>(capacity));
    // slotFor takes the hash's top bits, 16 of them for 65536 slots, so the shift must be right
    // before the first key moves.
    shift_ = 64 - std::countr_zero(capacity);
    for (size_t old = 0; old < oldKeys.size(); ++old) {
        if (oldKeys[old] == kEmpty) continue;
        const size_t slot = slotFor(oldKeys[old]);
        keys_[slot] = oldKeys[old];
        cells_[slot] = oldCells[old];
    }
}

} // namespace mrd::scan
