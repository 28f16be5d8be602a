#version 450
// Replaces each block by its exclusive prefix sum and hands its total to the next level.
#include "ScanLevel.glsl"

// Each round reads one row and writes the other, so one barrier a round is enough.
shared uint partial[2][kGroupSize];

void main() {
    const uint self = gl_LocalInvocationIndex;
    const uint at = 2 * gl_GlobalInvocationID.x;
    uvec2 pair = uvec2(0);
    if (at < count) pair.x = values[at];
    if (at + 1 < count) pair.y = values[at + 1];

    uint inclusive = pair.x + pair.y;
    for (uint reach = 1, row = 0; reach < kGroupSize; reach *= 2, row ^= 1) {
        partial[row][self] = inclusive;
        barrier();
        if (self >= reach) inclusive += partial[row][self - reach];
    }

    if (at < count) values[at] = inclusive - pair.x - pair.y;
    if (at + 1 < count) values[at + 1] = inclusive - pair.y;
    if (self == kGroupSize - 1) blockSums[gl_WorkGroupID.x] = inclusive;
}
