#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/FileTree.h"
#include "splat/Image.h"

namespace mrd {
class Http;
} // namespace mrd

namespace mrd::audio {
class Decoder;
class Output;
} // namespace mrd::audio

namespace mrd::ui {
class Painter;
} // namespace mrd::ui

// The platform's implementation of each service. None of these fails: a service that couldn't
// start says so when it is used.
namespace quest {

/// Pictures come at exactly `width` x `height`, or at their own size when either is 0.
mrd::ImageDecoder makeDecoder(uint32_t width, uint32_t height);

/// Opens a folder to walk through, as mrd::FolderOpener does.
std::unique_ptr<mrd::OpenFolder> openFolder(const std::filesystem::path& path,
                                            std::error_code& error);

/// Removes a folder with all that is in it, as mrd::removeTree does.
std::error_code removeTree(const std::string& path);

/// The bytes that this user may still write on the drive that holds the folder `path`; none when
/// the system can't tell.
std::optional<uint64_t> freeSpace(const std::string& path);

std::unique_ptr<mrd::Http> makeHttp();

/// `assetsFolder` holds the fonts and the "asset:" pictures.
std::unique_ptr<mrd::ui::Painter> makePainter(const std::string& assetsFolder);

std::unique_ptr<mrd::audio::Decoder> makeSoundDecoder();
std::unique_ptr<mrd::audio::Output> makeSoundOutput();

/// Sets the C library's heap as the viewer runs with it. The entry point calls it before anything
/// allocates, and the benchmarks too, so that they allocate as the viewer does.
void setUpHeap();

/// Has the heaps' free pages given back to the system, on another thread: it returns at once.
void returnFreeMemory();

} // namespace quest
