#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A scan is a folder that the headset edition recorded:
//
//   project.json                  "title" and "created"; its presence marks a scan
//   frames/<photo>-<camera>.json  pose, intrinsics and sizes of one frame
//   depth/<photo>-<camera>.f32    its depth map: bare little-endian floats, top row first
//   images/<camera>/<photo>.jpg   its photo
//   poses.csv                     a header, then rows that start with a time in nanoseconds
//   .sent                         present once the scan has been sent to a computer
namespace mrd::scan {

inline constexpr char kProjectFile[] = "project.json";

/// Reads a whole JSON file or photo of a scan. False when it can't be read, or is far larger than
/// any that a headset writes.
bool readFile(const std::string& path, std::string& out);

/// Reads the first `count` floats of a file. False when it holds fewer; nothing is allocated then.
bool readFloats(const std::string& path, uint64_t count, std::vector<float>& out);

} // namespace mrd::scan
