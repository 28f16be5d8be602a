/*
 * Turns a frame's JSON text and name into a ScanFrame. readFrame loads the file under a size limit
 * and hands its text to parseFrame, which checks values as it stores them. After a false result
 * the frame may therefore be partly filled and must not be used.
 */
#include "scans/ScanFrame.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/Files.h"
#include "scans/JsonScanner.h"
#include "scans/ScanFiles.h"

namespace mrd::scan {
namespace {

constexpr size_t kUsedPoseElements = 12; // the fourth row is (0, 0, 0, 1)

// Headsets record about 100,000; a sparse file could otherwise claim any amount of memory.
constexpr size_t kMaxDepthSamples = size_t(1) << 22;

bool allFinite(std::span<const double> numbers) {
    return std::ranges::all_of(numbers, [](double number) { return std::isfinite(number); });
}

bool readAll(const std::string& text, std::string_view key, std::span<double> out) {
    // A shorter array fails; further elements of a longer one are ignored.
    return readJsonNumbers(text, key, out) == out.size();
}

bool toSize(std::optional<double> number, int32_t& out) {
    // Written as a negation so that NaN, which fails every comparison, is refused. The range check
    // must precede the cast; 640.7 becomes 640.
    if (!number || !(*number >= 1 && *number <= INT32_MAX)) return false;
    out = int32_t(*number);
    return true;
}

bool splitName(const std::string& name, ScanFrame& frame) {
    // Splits at the first dash, so "12-left-2" gives photo "12" and camera "left-2".
    const size_t dash = name.find('-');
    if (dash == std::string::npos) return false;
    frame.photoId = name.substr(0, dash);
    frame.camera = name.substr(dash + 1);
    return isPlainFileName(frame.photoId + ".jpg") && isPlainFileName(frame.camera);
}

} // namespace

bool parseFrame(const std::string& text, const std::string& name, ScanFrame& out) {
    double intrinsics[4], depthSize[2];
    if (!readAll(text, "cameraToWorld", out.cameraToWorld) ||
        !readAll(text, "intrinsics", intrinsics) || !readAll(text, "depthSize", depthSize)) {
        return false;
    }
    out.fx = intrinsics[0];
    out.fy = intrinsics[1];
    out.cx = intrinsics[2];
    out.cy = intrinsics[3];
    // The order matters: depthSamples() multiplies the depth sizes as unsigned numbers, so both
    // must have passed toSize first.
    return allFinite(std::span(out.cameraToWorld).first(kUsedPoseElements)) &&
           allFinite(intrinsics) && out.fx > 0 && out.fy > 0 &&
           toSize(readJsonNumber(text, "width"), out.width) &&
           toSize(readJsonNumber(text, "height"), out.height) &&
           toSize(depthSize[0], out.depthWidth) && toSize(depthSize[1], out.depthHeight) &&
           out.depthSamples() <= kMaxDepthSamples && splitName(name, out);
}

bool readFrame(const std::string& path, const std::string& name, ScanFrame& out) {
    std::string text;
    return mrd::readFile(path, text, kMaxFrameFileBytes) && parseFrame(text, name, out);
}

} // namespace mrd::scan
