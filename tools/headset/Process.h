#pragma once

namespace headset {

/// Keeps this library loaded to the end of the process: the loader would unload it, and the link
/// to the driver, with each instance. On Linux it keeps every other library too, since
/// LeakSanitizer takes what an unloaded driver or layer held for leaks that nothing can name.
void pinLibraries();

/// Does to the process what the system does when its console is closed.
void closeConsole();

} // namespace headset
