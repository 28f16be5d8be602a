/*
 * Builds, reorders, thins and joins sets of splats held as parallel flat arrays, in which splat i
 * owns `width` values from i * width on. SH is indirect: a label per splat points into a palette,
 * so reordering moves the labels alone, while a change of palette means rewriting them. thinTo()
 * chooses rows and leaves the copying to subsetSplats(), and append() leaves labels and palettes
 * to appendSh(). Truncating and taking a subset keep the old bounds, which may then be wider than
 * the splats left.
 */
#include "splat/SplatSet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "base/Parallel.h"
#include "splat/RowSampling.h"

namespace mrd {
namespace {

// Fewer splats than this aren't worth a thread.
constexpr size_t kSplatsPerTask = 1 << 16;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Attribute {
    SplatArray<float> SplatSet::*array;
    size_t width;
};

// reset(), truncate(), append() and subsetSplats() walk this table, whereas spreadOrder() names
// its arrays itself. A new per-splat array has to be added to both.
constexpr Attribute kAttributes[] = {{&SplatSet::positions, 3},
                                     {&SplatSet::rotations, 4},
                                     {&SplatSet::scales, 3},
                                     {&SplatSet::colours, 4}};

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, and shifts the result down to
// the low `bits`: 6 in 5 bits, 00110, becomes 01100, which is 12. The shift is done in 64 bits
// because `bits` may be 0, and shifting a 32-bit value by 32 is undefined.
constexpr uint32_t reverseBits(uint32_t value, int bits) {
    value = (value & 0x55555555) << 1 | (value >> 1 & 0x55555555);
    value = (value & 0x33333333) << 2 | (value >> 2 & 0x33333333);
    value = (value & 0x0F0F0F0F) << 4 | (value >> 4 & 0x0F0F0F0F);
    value = (value & 0x00FF00FF) << 8 | (value >> 8 & 0x00FF00FF);
    return uint32_t(uint64_t(std::rotl(value, 16)) >> (32 - bits));
}

// The bit-reversal permutation of [0, count).
//
// Gathering in the new order would miss the cache at every splat. But see the old order as a table
// of at most kRows rows: the new order lists it column by column, with both the columns and the
// rows of each in bit-reversed order. Walking the columns from left to right thus reads a few
// sequential streams and writes whole runs.
class SpreadOrder {
public:
    // `count` must not be 0, or count - 1 wraps. The last row may be part full, so columns can
    // differ in length by one. 70 splats make 4 columns: the runs hold columns 0, 2, 1 and 3, with
    // 18, 17, 18 and 17 splats, and so start at 0, 18, 35 and 53.
    explicit SpreadOrder(uint32_t count)
        : count_(count),
          columnBits_(std::max(int(std::bit_width(count - 1)) - kRowBits, 0)),
          runStarts_(size_t(1) << columnBits_) {
        for (uint32_t run = 0, start = 0; run < runStarts_.size(); ++run) {
            runStarts_[run] = start;
            start += ((count - 1 - reverseBits(run, columnBits_)) >> columnBits_) + 1;
        }
    }

    // Leaves the old array in `spare`, for the next one to move into without touching new pages.
    template <size_t kWidth, class T>
    void apply(SplatArray<T>& array, SplatArray<T>& spare) const {
        spare.resize(array.size());
        std::array<size_t, kRows> rowStarts;
        for (uint32_t row = 0; row < kRows; ++row) {
            rowStarts[row] = size_t(reverseBits(row, kRowBits)) << columnBits_;
        }
        parallelFor(runStarts_.size(), kSplatsPerTask / kRows, [&](size_t begin, size_t end) {
            const T* from = array.data();
            for (size_t column = begin; column < end; ++column) {
                // Reversing bits is its own inverse, so the same call that gave a run its column
                // gives a column its run. Runs don't overlap, so the tasks can write without a
                // lock.
                T* to = &spare[runStarts_[reverseBits(uint32_t(column), columnBits_)] * kWidth];
                for (const size_t rowStart : rowStarts) {
                    // The table has more cells than splats unless the count fills it. Of 70
                    // splats, column 0 takes 0, 64 and 32, then passes over 96.
                    if (rowStart + column >= count_) continue;
                    std::memcpy(to, from + (rowStart + column) * kWidth, kWidth * sizeof(T));
                    to += kWidth;
                }
            }
        });
        array.swap(spare);
    }

private:
    static constexpr int kRowBits = 5;
    static constexpr uint32_t kRows = 1 << kRowBits;

    uint32_t count_;
    int columnBits_;
    std::vector<uint32_t> runStarts_; // where each column goes, in the new order
};

// Only the coordinates whose magnitude is at most `limit` count.
void computeBoundsWithin(SplatSet& set, float limit) {
    Vec3 low{kInfinity, kInfinity, kInfinity}, high = -low;
    const auto include = [limit](float value, float& min, float& max) {
        // Negated so that NaN, which fails the comparison, is left out as well. Axes are judged
        // apart: a splat whose x is NaN still widens y and z. An axis without a value that counts
        // keeps its inverted, infinite bounds.
        if (!(std::abs(value) <= limit)) return;
        min = std::min(min, value);
        max = std::max(max, value);
    };
    for (size_t i = 0; i < set.count; ++i) {
        include(set.positions[3 * i], low.x, high.x);
        include(set.positions[3 * i + 1], low.y, high.y);
        include(set.positions[3 * i + 2], low.z, high.z);
    }
    set.boundsMin = set.count > 0 ? low : Vec3{};
    set.boundsMax = set.count > 0 ? high : Vec3{};
}

template <class T>
SplatArray<T> gather(const SplatArray<T>& from, size_t width,
                     const std::vector<uint32_t>& indices) {
    SplatArray<T> to(indices.size() * width);
    parallelFor(indices.size(), kSplatsPerTask, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            assert((indices[i] + size_t(1)) * width <= from.size());
            std::copy_n(from.data() + indices[i] * width, width, to.data() + i * width);
        }
    });
    return to;
}

template <class T>
void appendAll(SplatArray<T>& to, const SplatArray<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Compared as unsigned, so a negative label is out of range too. With 5 entries and an offset of
// 10, label 2 becomes 12, while 5 and -1 become kNoShLabel.
int32_t shiftLabel(int32_t label, uint32_t paletteSize, uint32_t offset) {
    return uint32_t(label) < paletteSize ? int32_t(uint32_t(label) + offset) : kNoShLabel;
}

void appendSh(SplatSet& set, const SplatSet& other) {
    // The joined set gets the lower of the two band counts, since a palette has one entry size.
    // `other` is const, so it is a reduced copy of its palette that is appended.
    if (set.shBands > other.shBands) {
        set.shPalette =
            reduceShDegree(set.shPalette, set.shPaletteSize, set.shBands, other.shBands);
        set.shBands = other.shBands;
    }
    if (other.shBands > set.shBands) {
        appendAll(set.shPalette,
                  reduceShDegree(other.shPalette, other.shPaletteSize, other.shBands, set.shBands));
    } else {
        appendAll(set.shPalette, other.shPalette);
    }
    // A label beyond the old palette must not come to mean one of the new entries.
    for (int32_t& label : set.shLabels) {
        label = shiftLabel(label, set.shPaletteSize, 0);
    }
    for (const int32_t label : other.shLabels) {
        set.shLabels.push_back(shiftLabel(label, other.shPaletteSize, set.shPaletteSize));
    }
    // Comes last: both loops above need the old size, one as its limit and the other as the offset
    // of the new entries.
    set.shPaletteSize += other.shPaletteSize;
}

// Gives `subset`, whose labels point into `source`'s palette, a palette of just their entries.
void compactPalette(const SplatSet& source, SplatSet& subset) {
    std::vector<uint32_t> entries;
    entries.reserve(subset.count);
    // Adds an entry per labelled splat without looking for repeats, so labels 7, 2, 7 become 0, 1,
    // 2 and the palette never outgrows the subset. The labels must still be the source's, so this
    // can't run twice on one subset.
    for (int32_t& label : subset.shLabels) {
        if (uint32_t(label) < source.shPaletteSize) {
            entries.push_back(uint32_t(label));
            label = int32_t(entries.size() - 1);
        } else {
            label = kNoShLabel;
        }
    }
    subset.shPaletteSize = uint32_t(entries.size());
    subset.shPalette = gather(source.shPalette, shEntryFloats(source.shBands), entries);
}

} // namespace

void SplatSet::reset(uint32_t splats, uint32_t bands) {
    assert(bands <= kMaxShBands);
    *this = {.count = splats, .shBands = bands, .shPaletteSize = bands > 0 ? splats : 0};

    // Touching new pages is most of the cost, and the arrays can do that side by side.
    const Attribute arrays[] = {{&SplatSet::shPalette, shEntryFloats(bands)},
                                kAttributes[0],
                                kAttributes[1],
                                kAttributes[2],
                                kAttributes[3]};
    // A small set is done as one task; otherwise an array is a task.
    const size_t grain = splats < kSplatsPerTask ? std::size(arrays) : 1;
    parallelFor(std::size(arrays), grain, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            (this->*arrays[i].array).resize(arrays[i].width * splats);
        }
    });
    // Splat i starts with palette entry i to itself. Without SH the palette size is 0 and there
    // are no labels.
    shLabels.resize(shPaletteSize);
    std::iota(shLabels.begin(), shLabels.end(), 0u);
}

void SplatSet::setRotation(size_t index, float w, float x, float y, float z) {
    assert(index < count);
    const float size = std::sqrt(w * w + x * x + y * y + z * z);
    // Takes w first but stores it last. A length that is zero, NaN or infinite, even by overflow
    // of the squares, can't be divided by, so the identity is stored.
    const std::array unit = size > 0 && size < kInfinity
                                ? std::array{x / size, y / size, z / size, w / size}
                                : std::array{0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(&rotations[4 * index], unit.data(), sizeof unit);
}

void SplatSet::computeBounds() {
    computeBoundsWithin(*this, kInfinity);
}

void SplatSet::computeFiniteBounds() {
    computeBoundsWithin(*this, std::numeric_limits<float>::max());
}

void SplatSet::truncate(uint32_t n) {
    // Here 0 means no limit, not an empty set. The palette stays whole, so the labels that are
    // left still hold.
    if (n == 0 || n >= count) return;
    count = n;
    for (const auto [array, width] : kAttributes) {
        (this->*array).resize(width * n);
    }
    if (!shLabels.empty()) shLabels.resize(n);
}

void SplatSet::spreadOrder() {
    // Bit reversal leaves 0 and 1 in place, and SpreadOrder can't take a count of 0.
    if (count < 3) return;
    const SpreadOrder order(count);
    {
        // Arrays of one width share a spare, which already has the right size for the second. It
        // is freed before the next width needs its own.
        SplatArray<float> spare;
        order.apply<3>(positions, spare);
        order.apply<3>(scales, spare);
    }
    {
        SplatArray<float> spare;
        order.apply<4>(rotations, spare);
        order.apply<4>(colours, spare);
    }
    if (shLabels.size() == count) {
        SplatArray<int32_t> spare;
        order.apply<1>(shLabels, spare);
    }
}

void SplatSet::append(const SplatSet& other) {
    assert(&other != this);
    // An empty set must not go further: its lack of SH would drop this set's, and its bounds would
    // be merged in.
    if (other.count == 0) return;
    if (count == 0) {
        *this = other;
        return;
    }
    if (hasSh() && other.hasSh()) {
        appendSh(*this, other);
    } else {
        // SH survives only if both sets have it.
        shBands = shPaletteSize = 0;
        shLabels = SplatArray<int32_t>();
        shPalette = SplatArray<float>();
    }
    for (const Attribute& attribute : kAttributes) {
        appendAll(this->*attribute.array, other.*attribute.array);
    }
    // Merges the stored bounds without looking at positions, so both sets need theirs computed
    // beforehand.
    for (int axis = 0; axis < 3; ++axis) {
        boundsMin[axis] = std::min(boundsMin[axis], other.boundsMin[axis]);
        boundsMax[axis] = std::max(boundsMax[axis], other.boundsMax[axis]);
    }
    count += other.count;
}

void SplatSet::thinTo(uint32_t n) {
    const RowSampling sampling = RowSampling::within(count, n);
    if (sampling.kept == count) return;
    // The list is n long, which relies on the sampling keeping exactly n rows whenever it doesn't
    // keep them all.
    std::vector<uint32_t> indices(n);
    for (uint32_t slot = 0; slot < n; ++slot) {
        indices[slot] = uint32_t(sampling.rowOf(slot));
    }
    *this = subsetSplats(*this, indices);
}

SplatSet subsetSplats(const SplatSet& source, const std::vector<uint32_t>& indices) {
    SplatSet subset{.count = uint32_t(indices.size()),
                    .shBands = source.shBands,
                    .boundsMin = source.boundsMin,
                    .boundsMax = source.boundsMax};
    for (const auto [array, width] : kAttributes) {
        subset.*array = gather(source.*array, width, indices);
    }
    const bool labelled = source.count > 0 && source.shLabels.size() == source.count;
    if (labelled) subset.shLabels = gather(source.shLabels, 1, indices);
    // A palette with at least an entry per splat, as reset() makes, shrinks along with the splats.
    // A smaller one is shared between splats and is copied whole, so its labels stay as they are.
    if (labelled && source.shPaletteSize >= source.count) {
        compactPalette(source, subset);
    } else {
        subset.shPaletteSize = source.shPaletteSize;
        subset.shPalette = source.shPalette;
    }
    return subset;
}

// Keeps the first floats of each entry, which works because the lower bands are stored first. With
// equal band counts it is a plain copy.
SplatArray<float> reduceShDegree(const SplatArray<float>& palette, uint32_t entries,
                                 uint32_t fromBands, uint32_t toBands) {
    const size_t from = shEntryFloats(fromBands), to = shEntryFloats(toBands);
    assert(toBands >= 1 && toBands <= fromBands && palette.size() >= entries * from);
    SplatArray<float> reduced(entries * to);
    for (size_t entry = 0; entry < entries; ++entry) {
        std::copy_n(&palette[entry * from], to, &reduced[entry * to]);
    }
    return reduced;
}

} // namespace mrd
