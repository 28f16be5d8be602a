#version 450
// Moves each key and its value to its place for this pass's digit, keeping equal digits in order.
#include "SortPass.glsl"

layout(std430, binding = 1) writeonly buffer KeysOut {
    uint keysOut[];
};
layout(std430, binding = 3) readonly buffer ValuesIn {
    uint valuesIn[];
};
layout(std430, binding = 4) writeonly buffer ValuesOut {
    uint valuesOut[];
};

// For each digit, a bit for each invocation that holds it in this chunk. The words are groups of
// indices and have nothing to do with the hardware's subgroups.
const uint kWordBits = 32;
const uint kWords = kGroupSize / kWordBits;
shared uint holders[kWords][kDigits]; // digits side by side, in different memory banks
shared uint nextPlace[kDigits];

// After all keys with lower digits, and those with this digit in the groups before.
uint firstPlace(uint digit) {
    uint place = histogram[histogramEntry(digit, gl_WorkGroupID.x)];
    for (uint scan = 0; scan < digit / digitsPerScan; ++scan) {
        place += scanTotals[scan];
    }
    return place;
}

uint holdersBefore(uint digit, uint invocation) {
    const uint word = invocation / kWordBits;
    int before = bitCount(holders[word][digit] & ((1u << (invocation % kWordBits)) - 1u));
    for (uint earlier = 0; earlier < word; ++earlier) {
        before += bitCount(holders[earlier][digit]);
    }
    return before;
}

void main() {
    const uint self = gl_LocalInvocationIndex;
    if (self < kDigits) nextPlace[self] = firstPlace(self);
    if (self < kWords * kDigits) holders[self / kDigits][self % kDigits] = 0;

    // A chunk marks, reads and clears the holders, with a barrier before each of the three.
    for (uint chunk = 0; chunk < kChunks && chunkHoldsElements(chunk); ++chunk) {
        const uint element = elementOf(chunk);
        const uint key = keyOf(element);
        const bool present = key != kNoKey;
        const uint digit = digitOf(key);

        barrier();
        if (present) atomicOr(holders[self / kWordBits][digit], 1u << (self % kWordBits));

        barrier();
        if (present) {
            const uint place = nextPlace[digit] + holdersBefore(digit, self);
            if (pass < kSortPasses - 1) keysOut[place] = key;
            valuesOut[place] = pass == 0 ? element : valuesIn[element];
        }

        barrier();
        if (self < kDigits) {
            int placed = 0;
            for (uint word = 0; word < kWords; ++word) {
                placed += bitCount(holders[word][self]);
                holders[word][self] = 0;
            }
            nextPlace[self] += placed;
        }
    }
}
