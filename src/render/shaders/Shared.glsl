// Numbers that the shaders and the C++ side must agree on. This file is read as both languages.
#ifndef MRD_SHARED_GLSL
#define MRD_SHARED_GLSL

// Bindings of the one descriptor set that every splat pass uses.
const uint kFrameBinding = 0;
const uint kPositionsBinding = 1;
const uint kShapesBinding = 2;
const uint kBaseColoursBinding = 3;
const uint kShLabelsBinding = 4;
const uint kShPaletteBinding = 5;
const uint kColoursBinding = 6;
const uint kProjectedBinding = 7;
const uint kKeysBinding = 8;
const uint kVisibleCountBinding = 9;
const uint kIndirectBinding = 10;
const uint kOrderBinding = 11;
const uint kDrawListBinding = 12;
const uint kSplatBindings = 13;

// Flags of the frame uniforms.
const uint kCpuSortFlag = 1;
const uint kSquaredDepthFlag = 2;
const uint kDrawListFlag = 4;

const uint kGroupSize = 256;

// An instance of one quad would leave most of a GPU's vertex lanes idle.
const uint kQuadsPerInstance = 128;
const uint kVerticesPerQuad = 4;
const uint kIndicesPerQuad = 6;

// A draw whose triangles may be clipped begins with this many instances that draw nothing and lie
// inside the view. Mesa's software driver (22.3) sends the second view's triangles to
// the first view's layer until it meets a batch that needs no clipping.
const uint kLeadInInstances = 1;

// The radix sort.
const uint kSortPasses = 4;
const uint kDigitBits = 5;
const uint kDigits = 1 << kDigitBits;
const uint kKeysPerGroup = 8 * kGroupSize;
const uint kNoKey = 0xFFFFFFFF; // an element that the sort leaves out

// The home space's atlas is a square of this many tiles a side.
const uint kAtlasTiles = 8;

#endif
