#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "splat/BufferedReader.h"
#include "splat/PlyElement.h"
#include "splat/SplatFile.h"

// Binary little-endian PLY. The common arguments are those of loadSplatFile.
namespace mrd {

/// Reads either layout: standard, or compressed in chunks.
bool readPly(const ByteSource& source, const SplatReadOptions& options, SplatSet& out,
             uint32_t* totalInFile, std::string* error);

/// Leaves the reader at the first row.
bool readPlyHeader(BufferedReader& reader, std::vector<PlyElement>& elements, std::string* error);

bool readStandardPly(BufferedReader& reader, const std::vector<PlyElement>& elements,
                     size_t vertexIndex, const SplatReadOptions& options, SplatSet& out,
                     uint32_t* totalInFile, std::string* error);

bool readCompressedPly(BufferedReader& reader, const std::vector<PlyElement>& elements,
                       const SplatReadOptions& options, SplatSet& out, uint32_t* totalInFile,
                       std::string* error);

/// The "f_rest_" properties of an element that the options let `splats` splats keep.
struct PlyShLayout {
    uint32_t bands = 0;
    std::vector<PlyProperty> properties; ///< one for each float of a palette entry, in its order
};

PlyShLayout choosePlyShLayout(const PlyElement& element, uint64_t splats,
                              const SplatReadOptions& options);

} // namespace mrd
