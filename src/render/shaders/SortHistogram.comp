#version 450
// Counts how often each digit occurs among the keys of each group.
#include "SortPass.glsl"

shared uint counts[kDigits];

void main() {
    const uint self = gl_LocalInvocationIndex;
    if (self < kDigits) counts[self] = 0;
    barrier();

    for (uint chunk = 0; chunk < kChunks && chunkHoldsElements(chunk); ++chunk) {
        const uint key = keyOf(elementOf(chunk));
        if (key != kNoKey) atomicAdd(counts[digitOf(key)], 1);
    }
    barrier();

    if (self < kDigits) histogram[histogramEntry(self, gl_WorkGroupID.x)] = counts[self];
}
