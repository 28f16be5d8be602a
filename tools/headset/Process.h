#pragma once

#include <cstdint>

namespace headset {

/// Keeps this library loaded to the end of the process: the loader would unload it, and the link
/// to the driver, with each instance. On Linux it keeps every other library too, since
/// LeakSanitizer takes what an unloaded driver or layer held for leaks that nothing can name.
void pinLibraries();

/// The process's open kernel handles; on Linux, its file descriptors.
int countHandles();

/// The most memory that the process has had resident at once, in bytes: the peak working set on
/// Windows, the resident set's high-water mark on Linux. 0 when the system doesn't tell.
uint64_t peakResidentBytes();

/// Does to the process what the system does when its console is closed.
void closeConsole();

} // namespace headset
