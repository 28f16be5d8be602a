// One level of the prefix sum. A group takes a block of kScanBlock values, a pair an invocation.
#include "Shared.glsl"

layout(local_size_x = kGroupSize) in;

layout(push_constant) uniform Level {
    uint count;
};

layout(std430, binding = 0) buffer Values {
    uint values[];
};
layout(std430, binding = 1) buffer BlockSums {
    uint blockSums[];
};
