#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mrd::scan {

/// One capture: where the camera stood and how it saw. It looks down its -Z with +Y up, and the
/// rows of its photo and its depth map run downward.
struct ScanFrame {
    std::array<double, 16> cameraToWorld{}; ///< row-major
    double fx = 0, fy = 0;                  ///< focal lengths, in photo pixels
    double cx = 0, cy = 0;                  ///< the principal point, likewise
    int32_t width = 0, height = 0;          ///< of the photo
    int32_t depthWidth = 0, depthHeight = 0;
    std::string camera; ///< both are plain file names
    std::string photoId;

    size_t depthSamples() const { return size_t(depthWidth) * size_t(depthHeight); }
};

/// The most that a frame's file may hold. It holds a few dozen numbers, and is read whole, while
/// the fusion's grid is large and the listing counts every frame.
inline constexpr uint64_t kMaxFrameFileBytes = uint64_t(1) << 20;

/// Reads the text of a frame's file; `name` is "<photo>-<camera>". True only when every number
/// that fusion uses is finite, and every size is positive and within reason.
bool parseFrame(const std::string& text, const std::string& name, ScanFrame& out);

/// The same from a file.
bool readFrame(const std::string& path, const std::string& name, ScanFrame& out);

} // namespace mrd::scan
