#include "scenes/RoomScan.h"

#include <algorithm>
#include <cmath>

#include "base/Files.h"
#include "base/Pose.h"
#include "base/Text.h"

namespace mrd::scenes {
namespace {

constexpr uint32_t kYawSteps = 8;
constexpr float kPitches[] = {0, -55, 55};
constexpr Vec3 kEye{0, 1.4f, -0.2f};
constexpr int64_t kFrameNanoseconds = 1'500'000'000;

bool within(float value, float low, float high) {
    return value >= low && value <= high;
}

bool onSide(float coordinate, float side) {
    return std::abs(coordinate - side) < 0.005f;
}

Vec3 floorColour(Vec3 p) {
    const float fromRug = std::hypot(p.x, p.z + 0.5f);
    if (fromRug < 0.9f)
        return int(fromRug / 0.15f) % 2 ? Vec3{0.9f, 0.85f, 0.7f} : Vec3{0.65f, 0.2f, 0.2f};
    return int((p.x + 2) / 0.25f) % 2 ? Vec3{0.55f, 0.38f, 0.22f} : Vec3{0.48f, 0.32f, 0.18f};
}

// The wall ahead has a window left of its middle, so a mirrored room can be told.
Vec3 frontWallColour(Vec3 p) {
    if (!within(p.x, -1.1f, -0.1f) || !within(p.y, 1, 2)) return {0.85f, 0.4f, 0.3f};
    const bool pane = within(p.x, -1.04f, -0.16f) && within(p.y, 1.06f, 1.94f) &&
                      !within(p.x, -0.62f, -0.58f) && !within(p.y, 1.48f, 1.52f);
    return pane ? Vec3{0.55f, 0.8f, 1} : Vec3{0.97f, 0.97f, 0.95f};
}

Pose cameraPose(uint32_t frame) {
    // Each round of all directions is turned a little, so no two frames are alike.
    const uint32_t round = frame / (kYawSteps * std::size(kPitches));
    const float yaw = 2 * kPi * float(frame) / kYawSteps + 0.1f * float(round);
    const float pitch = toRadians(kPitches[frame / kYawSteps % std::size(kPitches)]);
    return {axisAngle(kUp, yaw) * axisAngle(kRight, pitch), kEye};
}

// Calls `visit(depth, point)` for each pixel of a square view 90 degrees wide, row by row.
template <class Visit>
void traceView(const Pose& camera, uint32_t size, Visit visit) {
    const auto slope = [size](uint32_t pixel) {
        return 2 * (float(pixel) + 0.5f) / float(size) - 1;
    };
    for (uint32_t row = 0; row < size; ++row) {
        for (uint32_t column = 0; column < size; ++column) {
            const Vec3 ray = rotate(camera.orientation, {slope(column), -slope(row), -1});
            float depth = INFINITY;
            for (int axis = 0; axis < 3; ++axis) {
                const float side = ray[axis] < 0 ? kRoomMin[axis] : kRoomMax[axis];
                depth = std::min(depth, std::abs((side - camera.position[axis]) / ray[axis]));
            }
            visit(depth, camera.position + ray * depth);
        }
    }
}

std::string depthMap(const Pose& camera, uint32_t size) {
    std::string bytes;
    traceView(camera, size, [&](float depth, Vec3) {
        bytes.append(reinterpret_cast<const char*>(&depth), sizeof depth);
    });
    return bytes;
}

Image photo(const Pose& camera, uint32_t size) {
    Image image{size, size};
    traceView(camera, size, [&](float, Vec3 point) {
        const Vec3 rgb = roomColour(point) * UINT8_MAX;
        image.pixels.insert(image.pixels.end(),
                            {uint8_t(rgb.x), uint8_t(rgb.y), uint8_t(rgb.z), UINT8_MAX});
    });
    return image;
}

std::string frameText(const Pose& camera, uint32_t photoSize, uint32_t depthSize) {
    std::string rows;
    for (int row = 0; row < 3; ++row) {
        rows += format("%.9g,%.9g,%.9g,%.9g,", camera.right()[row], camera.up()[row],
                       -camera.forward()[row], camera.position[row]);
    }
    const double half = photoSize / 2.0;
    return format(
        R"({"cameraToWorld":[%s0,0,0,1],"intrinsics":[%g,%g,%g,%g],"width":%u,"height":%u,"depthSize":[%u,%u]})",
        rows.c_str(), half, half, half, half, photoSize, photoSize, depthSize, depthSize);
}

} // namespace

Vec3 roomColour(Vec3 p) {
    if (onSide(p.y, kRoomMin.y)) return floorColour(p);
    if (onSide(p.y, kRoomMax.y)) return {0.93f, 0.93f, 0.9f};
    if (p.y < 0.12f) return {0.97f, 0.97f, 0.95f};
    if (onSide(p.z, kRoomMin.z)) return frontWallColour(p);
    if (onSide(p.x, kRoomMin.x)) return {0.35f, 0.65f, 0.45f};
    if (onSide(p.x, kRoomMax.x)) return {0.3f, 0.45f, 0.8f};
    return {0.92f, 0.8f, 0.35f};
}

bool writeRoomScan(const std::string& folder, const RoomScanOptions& options,
                   const PhotoEncoder& encode) {
    for (const char* inner : {"/frames", "/depth", "/images/normal"}) {
        quest::makeDirectories(folder + inner);
    }
    const uint32_t photoSize = 2 * options.depthSize;
    std::string poses = "timestamp_ns,x,y,z\n";
    for (uint32_t frame = 0; frame < options.frames; ++frame) {
        const Pose camera = cameraPose(frame);
        const std::string id = format("%06u", frame);
        poses += std::to_string(frame * kFrameNanoseconds) +
                 format(",%g,%g,%g\n", kEye.x, kEye.y, kEye.z);
        if (!writeFile(folder + "/frames/" + id + "-normal.json",
                       frameText(camera, photoSize, options.depthSize)) ||
            !writeFile(folder + "/depth/" + id + "-normal.f32",
                       depthMap(camera, options.depthSize)) ||
            !writeFile(folder + "/images/normal/" + id + ".jpg",
                       encode(photo(camera, photoSize)))) {
            return false;
        }
    }
    return writeFile(folder + "/poses.csv", poses) &&
           writeFile(folder + "/project.json",
                     R"({"title": "Sample room", "created": 1767225600})");
}

} // namespace mrd::scenes
