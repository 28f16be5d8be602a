#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "scans/ScanFrame.h"
#include "splat/Image.h"

namespace mrd::scan {

/// The sums of the samples that fell into one cell.
struct VoxelCell {
    std::array<float, 3> offsets{}; ///< from the cell's lower corner, so floats stay exact enough
    std::array<uint32_t, 3> colour{};
    uint32_t hits = 0;
};

/// A sparse grid of cubic cells: an open-addressing hash table of packed cell indices.
class VoxelGrid {
public:
    using Point = std::array<double, 3>;
    using Colour = std::array<uint32_t, 3>;

    /// The most slots that a grid takes, 36 bytes each: room for 11.7 million cells, about four
    /// times the count at which the application coarsens a grid. That is 604 MB, and twice as much
    /// while a full grid is resampled.
    static constexpr size_t kMaxSlots = size_t(1) << 24;

    /// `size` is a cell's edge in metres; the table never grows past `maxSlots`, a power of two.
    explicit VoxelGrid(double size, size_t expectedCells = 0, size_t maxSlots = kMaxSlots);

    double size() const { return size_; }
    size_t count() const { return count_; }

    /// Whether a sample was dropped because the table would have had to grow past its limit.
    bool full() const { return full_; }

    /// Adds `weight` samples at one point, `colour` being the sum of theirs. A point that isn't
    /// finite, or lies a million cells or more from the origin, is dropped, and so is every sample
    /// once the grid is full.
    void add(const Point& point, const Colour& colour, uint32_t weight);

    /// Adds the samples of a depth map that lie in (nearDepth, farDepth]; grey without a photo.
    void addDepthFrame(const ScanFrame& frame, std::span<const float> depth, const Image* photo,
                       double nearDepth, double farDepth);

    /// The same content at another cell size: each cell goes whole to where its mean lies.
    VoxelGrid resampled(double size) const;

    /// Calls `visit(mean position, cell)` for every occupied cell, in no spatial order.
    template <class Visit>
    void forEachCell(Visit visit) const {
        for (size_t slot = 0; slot < keys_.size(); ++slot) {
            if (keys_[slot] != kEmpty) visit(meanOf(keys_[slot], cells_[slot]), cells_[slot]);
        }
    }

private:
    static constexpr uint64_t kEmpty = UINT64_MAX;

    Point meanOf(uint64_t key, const VoxelCell& cell) const;
    size_t slotFor(uint64_t key) const;
    void rehash(size_t capacity);

    double size_;
    double invSize_;
    size_t maxSlots_;
    bool full_ = false;
    int shift_ = 0;
    size_t count_ = 0;
    std::vector<uint64_t> keys_; ///< apart from the cells, so that probing stays in few cache lines
    std::vector<VoxelCell> cells_;
};

} // namespace mrd::scan
