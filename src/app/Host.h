#pragma once

#include <openxr/openxr.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/FileTree.h"
#include "base/Files.h"
#include "splat/Image.h"

namespace quest {

/// The OpenXR extension that relates this system's steady clock to display times.
struct XrClock {
    const char* extension;
    const char* functionName;

    /// The present as a display time, through the extension's function; 0 on failure.
    XrTime (*now)(XrInstance instance, PFN_xrVoidFunction function);
};

/// What the application needs of the operating system, besides the services it is given to own.
struct Host {
    XrClock clock;

    /// A picture decoder for a target size; 0 x 0 keeps each picture's own.
    mrd::ImageDecoder (*makeDecoder)(uint32_t width, uint32_t height);

    mrd::TreeRemover removeTree;
    mrd::FolderOpener openFolder;

    /// The bytes that this user may still write on the drive of a folder; none when unknown.
    std::optional<uint64_t> (*freeSpace)(const std::string& folder);

    /// Has the heaps' free pages given back to the system, on another thread: it returns at once.
    /// Null where no call does more than the frees have done.
    void (*returnFreeMemory)();
};

} // namespace quest
