// What the splat passes share. Scene space is that of the splats, before the model matrix.
#include "Shared.glsl"

layout(std140, binding = kFrameBinding) uniform Frame {
    mat4 sceneToView; // of eye 0, whose covariance and order serve both eyes
    mat4 sceneToClip[2];
    vec3 eye;      // scene space
    vec3 backward; // scene space
    vec2 viewport;
    vec2 inverseViewport;
    vec2 focal; // in half pixels, as is every covariance made with it
    float nearPlane;
    float farPlane;
    float alphaCutoff;
    float minSplatPixels;
    float minFootprint;
    float peripheralFootprint;
    float peripheralRadius;
    float keyScale;
    vec4 depthFromW; // factor and offset for each eye
    uint activeCount;
    uint keyMask;
    int minDepthBits;
    uint flags;
    uint shBands;
    uint shCoefficients;
    uint paletteSize;
}
frame;

struct ProjectedSplat {
    vec4 centres; // normalised device x, y for each eye
    float w;      // clip w of eye 0; 0 for a splat that isn't drawn
    uint major;   // the ellipse's axes in half pixels, as pairs of halves
    uint minor;
    uint colour; // unorm8 r, g, b and sqrt(opacity) / kMaxRootOpacity
};

// Opacities above 1 stand for splats with a solid core.
const float kMaxRootOpacity = 1.25;

bool hasFlag(uint flag) {
    return (frame.flags & flag) != 0;
}

// The CPU sort orders every splat, the culled ones included.
uint drawnCount(uint visibleCount) {
    return hasFlag(kCpuSortFlag) ? frame.activeCount : visibleCount;
}
