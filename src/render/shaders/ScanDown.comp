#version 450
// Adds to each block the total of the blocks before it, which the next level has summed.
#include "ScanLevel.glsl"

void main() {
    const uint at = 2 * gl_GlobalInvocationID.x;
    const uint before = blockSums[gl_WorkGroupID.x];
    if (at < count) values[at] += before;
    if (at + 1 < count) values[at + 1] += before;
}
