#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/LargeBlocks.h"
#include "base/Mat4.h"
#include "content/HitTest.h"

namespace mrd::nav {

/// The edge of a surface cell that suits a scene of that radius.
float surfaceCellSize(float sceneRadius);

/// What is solid in a scene: a sparse grid of the cubic cells that hold enough fairly opaque splat
/// centres. Teleports land on it, and it hides hotspots.
class Surface {
public:
    struct Settings {
        Mat4 model;
        float cellSize = 0.1f; ///< above 0
        float minAlpha = 0.3f;
        uint32_t minCount = 3;
    };

    /// Replaces the grid with that of these splats (3 floats of position and 4 of colour each).
    /// Splats more than a million cells from the origin are left out. Setting `cancel` ends the
    /// build soon, with an empty grid.
    void build(std::span<const float> positions, std::span<const float> colours,
               const Settings& settings, const std::atomic<bool>* cancel = nullptr);

    size_t cellCount() const { return cells_.size(); }

    /// Where a segment first meets a cell, to within half a cell. Only the part of the segment that
    /// lies within the grid's bounds costs any time.
    std::optional<Vec3> raycast(Vec3 from, Vec3 to) const;

    /// raycast as a function, valid as long as the surface.
    HitTest hitTest() const {
        return [this](Vec3 from, Vec3 to) { return raycast(from, to); };
    }

private:
    struct Cell {
        uint64_t key = 0;
        Vec3 sum;           ///< of its splats' world positions
        uint32_t count = 0; ///< 0 marks a free slot
    };

    /// A hash table in one array, so that a build can fetch its slots ahead of their use.
    class CellTable {
    public:
        size_t size() const { return size_; }
        std::span<const Cell> slots() const { return slots_; }

        /// Makes room for `more` cells beyond those it holds.
        void reserveMore(size_t more);

        void prefetch(uint64_t key) const { __builtin_prefetch(&slots_[home(key)], 1); }

        /// Adds a cell's splats to those under the same key. Room must have been reserved.
        void merge(const Cell& cell);

        /// A free slot when there is no such cell. The table must have slots.
        const Cell& find(uint64_t key) const { return slots_[slotOf(key)]; }

    private:
        size_t home(uint64_t key) const;
        size_t slotOf(uint64_t key) const;

        LargeArray<Cell> slots_; ///< a power of two of them; a hall's outgrow the caches
        int shift_ = 0;
        size_t size_ = 0;
    };

    std::optional<uint64_t> keyOf(Vec3 point) const;
    void addSplats(std::span<const float> positions, const float* colours, const Settings& settings,
                   CellTable& table) const;
    void keepCells(const CellTable& all, uint32_t minCount);

    CellTable cells_;
    float cellSize_ = 0;
    Vec3 boundsMin_; ///< around all cells
    Vec3 boundsMax_;
};

} // namespace mrd::nav
