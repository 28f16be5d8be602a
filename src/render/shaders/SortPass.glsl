// What the three steps of one radix pass share. In the histogram and the scatter, a group takes
// kKeysPerGroup consecutive keys, in chunks of one key an invocation.
#include "Shared.glsl"

layout(local_size_x = kGroupSize) in;

layout(push_constant) uniform Pass {
    uint pass;
    uint inputCount;
};

layout(std430, binding = 0) readonly buffer KeysIn {
    uint keysIn[];
};
layout(std430, binding = 2) buffer Histogram {
    uint digitTotals[kDigits];
    uint histogram[]; // a row for each digit, with an entry for each group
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
