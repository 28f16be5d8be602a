#version 450
// Sizes the sort's later passes and the draw, so that culled splats cost neither.
#include "Frame.glsl"

layout(local_size_x = 1) in;

layout(std430, binding = kVisibleCountBinding) readonly buffer VisibleCount {
    uint visibleCount;
};
layout(std430, binding = kIndirectBinding) writeonly buffer Indirect {
    uvec3 sortGroups;
    layout(offset = 16) uint indexCount;
    uint instanceCount;
    uint firstIndex;
    int vertexOffset;
    uint firstInstance;
};

void main() {
    const uint count = drawnCount(visibleCount);
    sortGroups = uvec3((count + kKeysPerGroup - 1) / kKeysPerGroup, 1, 1);
    indexCount = kQuadsPerInstance * kIndicesPerQuad;
    instanceCount = kLeadInInstances + (count + kQuadsPerInstance - 1) / kQuadsPerInstance;
    firstIndex = 0;
    vertexOffset = 0;
    firstInstance = 0;
}
