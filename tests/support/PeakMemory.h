#pragma once

#include <cstdint>

namespace mrd::test {

/// The most memory that this process has held resident so far, in bytes, as the system counts
/// it. A bound on outside input is shown by how little this grows while the input is read.
uint64_t peakResidentBytes();

} // namespace mrd::test
