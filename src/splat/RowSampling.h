#pragma once

#include <cstdint>

namespace mrd {

/// Which of `rows` splats a budget keeps: `kept` evenly spaced ones, starting with the first.
/// Both are below 2^32, so their products fit.
struct RowSampling {
    uint64_t rows = 0;
    uint64_t kept = 0;

    /// A budget of 0 keeps every row.
    static constexpr RowSampling within(uint64_t rows, uint32_t budget) {
        return {rows, budget > 0 && budget < rows ? budget : rows};
    }

    constexpr uint64_t rowOf(uint64_t slot) const {
        return kept == rows ? slot : slot * rows / kept;
    }

    /// How many of the rows before `row` are kept.
    constexpr uint64_t slotsBefore(uint64_t row) const {
        return kept == rows ? row : (row * kept + rows - 1) / rows;
    }
};

} // namespace mrd
