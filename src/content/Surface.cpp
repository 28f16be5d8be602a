#include "content/Surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

#include "content/Locomotion.h"

namespace mrd::nav {
namespace {

constexpr int kKeyBits = 21; // per axis
constexpr int kIndexLimit = 1 << (kKeyBits - 1);

/// Splats whose slots are fetched together. A large table misses the cache at every splat.
constexpr size_t kBatch = 128;

/// A stretch of a ray, in distances from its start.
struct Stretch {
    double begin, end;
};

/// The part of a segment within a box; there is none when it ends before it begins.
Stretch clipToBox(Vec3 from, Vec3 direction, double length, Vec3 boxMin, Vec3 boxMax) {
    Stretch inside{0, length};
    for (int axis = 0; axis < 3; ++axis) {
        const double low = double(boxMin[axis]) - from[axis];
        const double high = double(boxMax[axis]) - from[axis];
        if (direction[axis] != 0) {
            const auto [enter, leave] =
                std::minmax({low / direction[axis], high / direction[axis]});
            inside = {std::max(inside.begin, enter), std::min(inside.end, leave)};
        } else if (low > 0 || high < 0) {
            return {1, 0};
        }
    }
    return inside;
}

} // namespace

float surfaceCellSize(float sceneRadius) {
    constexpr float kCellsPerRadius = 150;
    return std::clamp(usableRadius(sceneRadius) / kCellsPerRadius, 0.06f, 0.5f);
}

inline size_t Surface::CellTable::home(uint64_t key) const {
    constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
    // The first product alone would map the regular grids of floors and walls to long runs.
    key *= kGoldenRatio;
    return (key ^ key >> 32) * kGoldenRatio >> shift_;
}

inline size_t Surface::CellTable::slotOf(uint64_t key) const {
    size_t slot = home(key);
    while (slots_[slot].key != key && slots_[slot].count != 0) {
        slot = (slot + 1) & (slots_.size() - 1);
    }
    return slot;
}

inline void Surface::CellTable::merge(const Cell& cell) {
    Cell& slot = slots_[slotOf(cell.key)];
    size_ += slot.count == 0;
    slot = {cell.key, slot.sum + cell.sum, slot.count + cell.count};
}

void Surface::CellTable::reserveMore(size_t more) {
    const size_t needed = (size_ + more) * 4 / 3 + 2; // at most three quarters full
    if (needed <= slots_.size()) return;

    const LargeArray<Cell> old = std::exchange(slots_, LargeArray<Cell>(std::bit_ceil(needed)));
    shift_ = 64 - std::countr_zero(slots_.size());
    size_ = 0;
    for (const Cell& cell : old) {
        if (cell.count != 0) merge(cell);
    }
}

inline std::optional<uint64_t> Surface::keyOf(Vec3 point) const {
    const Vec3 cells = point / cellSize_;
    const auto inRange = [](float cell) { return cell >= -kIndexLimit && cell < kIndexLimit; };
    if (!inRange(cells.x) || !inRange(cells.y) || !inRange(cells.z)) return std::nullopt;

    const auto field = [](float cell) {
        const int truncated = int(cell); // std::floor is a call without SSE 4.1
        return uint64_t(truncated - (cell < float(truncated)) + kIndexLimit);
    };
    return field(cells.z) << 2 * kKeyBits | field(cells.y) << kKeyBits | field(cells.x);
}

void Surface::addSplats(std::span<const float> positions, const float* colours,
                        const Settings& settings, CellTable& table) const {
    table.reserveMore(kBatch);

    // Faint splats come in no order that a branch could predict, so they are counted out instead.
    std::array<uint32_t, kBatch> opaque;
    size_t opaqueCount = 0;
    for (uint32_t i = 0; i < positions.size() / 3; ++i) {
        opaque[opaqueCount] = i;
        opaqueCount += !(colours[4 * i + 3] < settings.minAlpha);
    }

    std::array<Cell, kBatch> cells;
    size_t cellCount = 0;
    for (const uint32_t i : std::span(opaque).first(opaqueCount)) {
        const float* p = &positions[3 * i];
        const Vec3 point = transformPoint(settings.model, {p[0], p[1], p[2]});
        if (const auto key = keyOf(point)) {
            table.prefetch(*key);
            cells[cellCount++] = {*key, point, 1};
        }
    }
    for (const Cell& cell : std::span(cells).first(cellCount)) {
        table.merge(cell);
    }
}

void Surface::keepCells(const CellTable& all, uint32_t minCount) {
    const auto isKept = [&](const Cell& cell) { return cell.count >= minCount; };
    // With room to spare: most of a ray's lookups miss, and a miss ends at the first free slot.
    cells_.reserveMore(size_t(std::ranges::count_if(all.slots(), isKept)) * 3 / 2);

    constexpr float kFar = std::numeric_limits<float>::max();
    boundsMin_ = {kFar, kFar, kFar};
    boundsMax_ = -boundsMin_;
    for (const Cell& cell : all.slots()) {
        if (!isKept(cell)) continue;
        cells_.merge(cell);
        for (int axis = 0; axis < 3; ++axis) {
            // With a cell to spare on either side, for rounding.
            const int index =
                int(cell.key >> axis * kKeyBits & (2 * kIndexLimit - 1)) - kIndexLimit;
            boundsMin_[axis] = std::min(boundsMin_[axis], float(index - 1) * cellSize_);
            boundsMax_[axis] = std::max(boundsMax_[axis], float(index + 2) * cellSize_);
        }
    }
}

void Surface::build(std::span<const float> positions, std::span<const float> colours,
                    const Settings& settings, const std::atomic<bool>* cancel) {
    assert(settings.cellSize > 0);
    cells_ = {};
    cellSize_ = settings.cellSize;

    CellTable all;
    const size_t count = std::min(positions.size() / 3, colours.size() / 4);
    for (size_t first = 0; first < count; first += kBatch) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        addSplats(positions.subspan(3 * first, 3 * std::min(kBatch, count - first)),
                  &colours[4 * first], settings, all);
    }
    keepCells(all, std::max(settings.minCount, 1u));
}

std::optional<Vec3> Surface::raycast(Vec3 from, Vec3 to) const {
    constexpr float kLeastLength = 1e-6f;
    const double length = distance(from, to);
    if (cellCount() == 0 || !std::isfinite(length) || length <= kLeastLength) return std::nullopt;

    const Vec3 direction = (to - from) / float(length);
    const Stretch inside = clipToBox(from, direction, length, boundsMin_, boundsMax_);
    if (inside.begin > inside.end) return std::nullopt;

    // In double, so that samples far from the start still differ.
    const auto at = [&](double s) {
        return Vec3{float(from.x + direction.x * s), float(from.y + direction.y * s),
                    float(from.z + direction.z * s)};
    };
    const double step = cellSize_ / 2, firstSample = std::floor(inside.begin / step);
    const auto lastSample = int64_t(std::ceil(inside.end / step) - firstSample);
    std::optional<uint64_t> lastKey;
    for (int64_t i = 0; i <= lastSample; ++i) {
        const double s = std::min((firstSample + double(i)) * step, length);
        const auto key = keyOf(at(s));
        if (!key || key == lastKey) continue;
        lastKey = key;
        if (const Cell& cell = cells_.find(*key); cell.count != 0) {
            const double mean = dot(cell.sum / float(cell.count) - from, direction);
            return at(std::clamp(mean, std::max(s - step, 0.0), s));
        }
    }
    return std::nullopt;
}

} // namespace mrd::nav
