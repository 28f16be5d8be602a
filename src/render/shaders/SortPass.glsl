// What the three steps of one radix pass share. In the histogram and the scatter, a group takes
// kKeysPerGroup consecutive keys, in chunks of one key an invocation.
#include "Shared.glsl"

layout(local_size_x = kGroupSize) in;

layout(push_constant) uniform Pass {
    uint pass;
    uint inputCount;
    // The rows of this many digits in a row are summed as one by a group of the scan, so that a
    // small input takes few groups; a power of two, chosen for the first pass's count.
    uint digitsPerScan;
};

layout(std430, binding = 0) readonly buffer KeysIn {
    uint keysIn[];
};
layout(std430, binding = 2) buffer Histogram {
    uint scanTotals[kDigits]; // the sum of each scan group's rows
    uint histogram[];         // a row for each digit, with an entry for each group
};
layout(std430, binding = 5) readonly buffer Count {
    uint keyCount;
};

const uint kChunks = kKeysPerGroup / kGroupSize;

// The first pass drops the elements that have no key.
uint elementCount() {
    return pass == 0 ? inputCount : keyCount;
}

uint groupCount() {
    return (elementCount() + kKeysPerGroup - 1) / kKeysPerGroup;
}

uint elementOf(uint chunk) {
    return gl_WorkGroupID.x * kKeysPerGroup + chunk * kGroupSize + gl_LocalInvocationIndex;
}

// Whether any element of the chunk is there: the same for the whole group, so a loop over chunks
// may end on it with barriers inside.
bool chunkHoldsElements(uint chunk) {
    return gl_WorkGroupID.x * kKeysPerGroup + chunk * kGroupSize < elementCount();
}

uint keyOf(uint element) {
    if (element >= elementCount()) return kNoKey;
    return keysIn[element];
}

uint digitOf(uint key) {
    return (key >> (pass * kDigitBits)) & (kDigits - 1);
}

uint histogramEntry(uint digit, uint group) {
    return digit * groupCount() + group;
}
