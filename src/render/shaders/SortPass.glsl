// What the histogram and the scatter of one radix pass share. A group takes kKeysPerGroup
// consecutive keys, in chunks of one key an invocation.
#include "Shared.glsl"

layout(local_size_x = kGroupSize) in;

layout(push_constant) uniform Pass {
    uint shift;
    uint groups; // that the histogram has room for; fewer may run
    uint first;
    uint last;
}
pass;

layout(std430, binding = 0) readonly buffer KeysIn {
    uint keysIn[];
};
layout(std430, binding = 2) buffer Histogram {
    uint histogram[];
};
layout(std430, binding = 5) readonly buffer Count {
    uint count;
};

const uint kChunks = kKeysPerGroup / kGroupSize;

uint elementOf(uint chunk) {
    return gl_WorkGroupID.x * kKeysPerGroup + chunk * kGroupSize + gl_LocalInvocationIndex;
}

uint digitOf(uint key) {
    return (key >> pass.shift) & (kDigits - 1);
}

// Digit by digit, so that one prefix sum over all of it gives each group's place for each digit.
uint histogramEntry(uint digit) {
    return digit * pass.groups + gl_WorkGroupID.x;
}
