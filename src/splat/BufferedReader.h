#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "splat/PlyElement.h"
#include "splat/RowSampling.h"

namespace mrd {

/// Bytes that are read once, from the first to the last.
struct ByteSource {
    /// Fills the start of its argument and returns how much; 0 when the data ended or can't be
    /// read. It is called by one thread at a time.
    std::function<size_t(std::span<uint8_t>)> read;

    /// How many there are. A header's counts are checked against it before they size anything.
    uint64_t size = 0;

    /// The bytes are borrowed.
    static ByteSource fromMemory(std::span<const uint8_t> bytes);
};

/// Lines and rows from a source, which must outlive the reader.
class BufferedReader {
public:
    static constexpr size_t kMaxLineBytes = 4097;

    explicit BufferedReader(const ByteSource& source);

    /// The bytes that the source's size still promises.
    uint64_t remaining() const { return remaining_; }

    /// Drops the LF or CR LF. False for a line that is too long or has no end.
    bool readLine(std::string& line);

    /// The next `n` bytes, valid until the next call; null when the data ends first or they
    /// are more than the buffer holds.
    const uint8_t* take(size_t n);

    bool skip(uint64_t n);

    /// Reads every row of an element, and calls `decode(slot, row)` once for each that is kept: in
    /// no particular order, and on several threads at once. `name` is for the error.
    template <class Decode>
    bool readRows(const PlyElement& element, const RowSampling& sampling, const std::string& name,
                  std::string* error, const Decode& decode) {
        const auto decodeBlock = [&](uint64_t firstRow, uint64_t endRow, const uint8_t* rows) {
            const uint64_t endSlot = sampling.slotsBefore(endRow);
            for (uint64_t slot = sampling.slotsBefore(firstRow); slot < endSlot; ++slot) {
                decode(slot, rows + (sampling.rowOf(slot) - firstRow) * element.rowSize);
            }
        };
        return readBlocks(element, decodeBlock) || failInsideRows(error, name);
    }

private:
    using BlockDecoder = std::function<void(uint64_t firstRow, uint64_t endRow, const uint8_t*)>;

    bool readBlocks(const PlyElement& element, const BlockDecoder& decode);
    bool read(std::span<uint8_t> bytes);

    const ByteSource& source_;
    uint64_t remaining_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t filled_ = 0;
};

} // namespace mrd
