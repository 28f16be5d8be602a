/*
 * Turns a headerless run of fixed-size records into a SplatSet. The file's size alone gives the
 * record count, which is checked before the output is sized. BufferedReader then hands over the
 * sampled rows, one per output slot, and the bounds come last because they need the positions.
 */
#include "splat/DotSplat.h"

#include <algorithm>

#include "base/Text.h"

namespace mrd {
namespace {

void decodeRecord(const DotSplatRecord& record, size_t slot, SplatSet& out) {
    std::copy_n(record.position, 3, &out.positions[3 * slot]);
    std::copy_n(record.scale, 3, &out.scales[3 * slot]);
    float q[4];
    for (size_t i = 0; i < 4; ++i) {
        out.colours[4 * slot + i] = record.colour[i] / 255.0f;
        // Stretches a byte over [-1, 1]: 128 gives about 0.004, so no byte gives exactly 0.
        q[i] = record.rotation[i] / 255.0f * 2 - 1;
    }
    out.setRotation(slot, q[0], q[1], q[2], q[3]);
}

} // namespace

bool readDotSplat(const ByteSource& source, const SplatReadOptions& options, SplatSet& out,
                  uint32_t* totalInFile, std::string* error) {
    const PlyElement records{.count = source.size / sizeof(DotSplatRecord),
                             .rowSize = sizeof(DotSplatRecord)};
    if (source.size == 0 || source.size % records.rowSize != 0) {
        return fail(error, "a .splat file is a whole number of 32-byte splats");
    }
    // Must come before the count is narrowed to 32 bits below.
    if (records.count > UINT32_MAX) return fail(error, "the .splat has too many splats");
    if (totalInFile) *totalInFile = uint32_t(records.count);

    const RowSampling sampling = RowSampling::within(records.count, options.maxSplats);
    out.reset(uint32_t(sampling.kept), 0);
    const auto decode = [&](uint64_t slot, const uint8_t* row) {
        decodeRecord(loadLittle<DotSplatRecord>(row), slot, out);
    };
    if (!BufferedReader(source).readRows(records, sampling, "splat", error, decode)) return false;
    out.computeBounds();
    return true;
}

} // namespace mrd
