#pragma once

#include <string>

namespace mrd::bench {

/// The folder of the files that both platforms' programs read, so that they measure the same bytes:
/// the one that MERIDEL_BENCH_FILES names, as scripts/bench prepares it, or else a temporary one.
const std::string& benchFiles();

} // namespace mrd::bench
