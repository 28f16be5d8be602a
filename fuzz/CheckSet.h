#pragma once

#include <cassert>

#include "splat/SplatSet.h"

namespace mrd::fuzz {

/// A set that a reader accepted must have arrays of the right sizes, and survive what follows.
inline void checkSet(SplatSet set) {
    const size_t count = set.count;
    assert(set.positions.size() == 3 * count && set.scales.size() == 3 * count);
    assert(set.rotations.size() == 4 * count && set.colours.size() == 4 * count);
    assert(set.shLabels.size() == (set.shBands > 0 ? count : 0));
    assert(set.shPalette.size() == set.shPaletteSize * shEntryFloats(set.shBands));
    SplatSet half = set;
    half.thinTo(set.count / 2);
    set.append(half);
    set.spreadOrder();
}

} // namespace mrd::fuzz
