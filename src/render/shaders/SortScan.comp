#version 450
// A group for each digitsPerScan digits: replaces their rows of the histogram, which lie one after
// another, by their exclusive prefix sum, and keeps the total. A row is some thousands of entries
// at most, so one group is quicker than a tree of dispatches with barriers between them; and rows
// of a few entries share a group, so that a small input doesn't take a group a digit.
#include "SortPass.glsl"

// Each round reads one half and writes the other, so one barrier a round is enough.
shared uint partial[2][kGroupSize];
shared uint blockTotal;

// Every invocation must call it, and meet a barrier before calling it again.
uint inclusiveSum(uint value) {
    const uint self = gl_LocalInvocationIndex;
    for (uint reach = 1, side = 0; reach < kGroupSize; reach *= 2, side ^= 1) {
        partial[side][self] = value;
        barrier();
        if (self >= reach) value += partial[side][self - reach];
    }
    return value;
}

void main() {
    const uint self = gl_LocalInvocationIndex, scan = gl_WorkGroupID.x;
    const uint entries = digitsPerScan * groupCount();
    const uint first = histogramEntry(scan * digitsPerScan, 0);

    uint total = 0;
    for (uint block = 0; block < entries; block += kGroupSize) {
        const bool present = block + self < entries;
        const uint entry = first + block + self;
        uint value = 0;
        if (present) value = histogram[entry];

        const uint sum = inclusiveSum(value);
        if (present) histogram[entry] = total + sum - value;
        if (self == kGroupSize - 1) blockTotal = sum;
        barrier();
        total += blockTotal;
    }
    if (self == 0) scanTotals[scan] = total;
}
