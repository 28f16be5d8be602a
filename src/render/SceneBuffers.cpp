/*
 * Turns a splat set into the storage buffers that the shaders read. examineScene goes first: it
 * checks the array lengths and device limits and reduces the set to a SceneFacts.
 * SceneBuffers::create then trusts those facts without checking again, so it needs the same
 * splats. Small pack functions build one record each, and SceneWriter runs them over ranges of
 * splats, into the buffer itself for a small scene or through a staging upload for a larger one.
 * The first step to fail ends the work and leaves its reason in `error`.
 */
#include "render/SceneBuffers.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <limits>

#include "base/Parallel.h"
#include "base/Text.h"
#include "render/Half.h"
#include "render/ShaderConstants.h"

namespace mrd {
namespace {

using PackedPosition = std::array<float, 4>;
using PackedShape = std::array<uint16_t, 8>;
using PackedColour = std::array<uint16_t, 4>;

constexpr VkDeviceSize kProjectedSplatBytes = 32;
constexpr VkDeviceSize kVisibleCountBytes = 16;
// Holds the sort's dispatch, 12 bytes at offset 0, and the splat draw, which starts at offset 16.
constexpr VkDeviceSize kIndirectBytes = 64;
constexpr VkBufferUsageFlags kUsage =
    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

// Below every alpha cutoff.
constexpr PackedPosition kInvisible{0, 0, 0, std::numeric_limits<float>::lowest()};

/// Enough to be worth a thread. A directly written scene is one such range and starts none.
constexpr size_t kPackGrain = kMaxDirectSplats;

// `first` counts floats, not splats: splat 5 starts at 15.
Vec3 vec3At(const SplatArray<float>& values, size_t first) {
    return {values[first], values[first + 1], values[first + 2]};
}

size_t paletteFloats(uint32_t entries, uint32_t bands) {
    return size_t{entries} * shCoefficients(bands) * 3;
}

// Unusable SH data is no error: examineScene then leaves the SH facts unset and the scene keeps
// its base colours. The band range is tested before paletteFloats is called with it.
bool hasUsableSh(const SplatSet& splats) {
    return splats.shBands > 0 && splats.shBands <= kMaxShBands && splats.shPaletteSize > 0 &&
           splats.shLabels.size() >= splats.count &&
           splats.shPalette.size() >= paletteFloats(splats.shPaletteSize, splats.shBands);
}

/// One infinite position would stretch the depth keys until the whole scene shares one.
void takeFiniteBounds(const SplatSet& splats, SceneFacts& scene) {
    scene.boundsMin = splats.boundsMin;
    scene.boundsMax = splats.boundsMax;
    if (isFinite(scene.boundsMin) && isFinite(scene.boundsMax)) return;

    // The bounds start inverted, so the first finite position sets both ends on each axis.
    constexpr float kMax = std::numeric_limits<float>::max();
    scene.boundsMin = {kMax, kMax, kMax};
    scene.boundsMax = -scene.boundsMin;
    for (size_t i = 0; i < splats.count; ++i) {
        const Vec3 position = vec3At(splats.positions, 3 * i);
        // One bad coordinate rules out the whole position, just as packPosition hides the whole
        // splat.
        if (!isFinite(position)) continue;
        for (int axis = 0; axis < 3; ++axis) {
            scene.boundsMin[axis] = std::min(scene.boundsMin[axis], position[axis]);
            scene.boundsMax[axis] = std::max(scene.boundsMax[axis], position[axis]);
        }
    }
}

bool fitsDevice(const SceneFacts& scene, const VkPhysicalDeviceLimits& limits, std::string* error) {
    // The projected splats are the largest records here, so their buffer reaches the storage range
    // first: 2^27 bytes hold 4,194,304 of them. The other bound is what one dispatch can cover in
    // groups of kGroupSize, multiplied in 64 bits because the group limit may be near 2^32.
    const uint64_t maxSplats =
        std::min<uint64_t>(limits.maxStorageBufferRange / kProjectedSplatBytes,
                           uint64_t{limits.maxComputeWorkGroupCount[0]} * gpu::kGroupSize);
    if (scene.count > maxSplats) {
        return fail(error, format("the scene has %u splats, and this GPU takes at most %" PRIu64,
                                  scene.count, maxSplats));
    }
    // The palette's size doesn't follow from the splat count, so it needs a check of its own.
    const size_t paletteBytes = paletteFloats(scene.paletteSize, scene.shBands) * sizeof(float);
    if (paletteBytes > limits.maxStorageBufferRange) {
        return fail(error, format("the scene's SH colours take %zu bytes, and this GPU takes at "
                                  "most %u",
                                  paletteBytes, limits.maxStorageBufferRange));
    }
    return true;
}

// Opacity travels as the fourth float, so hiding a splat takes this record alone. One sum tests
// all 14 values of the splat; packShape and packColour don't repeat the test and may store halves
// that aren't finite.
PackedPosition packPosition(const SplatSet& splats, size_t i) {
    const float *p = &splats.positions[3 * i], *q = &splats.rotations[4 * i];
    const float *s = &splats.scales[3 * i], *c = &splats.colours[4 * i];
    // An infinity or a NaN makes the sum one; finite values that do are far beyond drawing.
    const float sum = (p[0] + p[1] + p[2]) + (q[0] + q[1] + q[2] + q[3]) + (s[0] + s[1] + s[2]) +
                      (c[0] + c[1] + c[2] + c[3]);
    return std::isfinite(sum) ? PackedPosition{p[0], p[1], p[2], c[3]} : kInvisible;
}

template <size_t size>
std::array<uint16_t, size> toHalves(const std::array<float, size>& values) {
    std::array<uint16_t, size> halves;
    for (size_t k = 0; k < size; ++k) {
        halves[k] = floatToHalf(values[k]);
    }
    return halves;
}

// The last half is padding that brings the record to 16 bytes.
PackedShape packShape(const SplatSet& splats, size_t i) {
    const float *q = &splats.rotations[4 * i], *s = &splats.scales[3 * i];
    return toHalves<8>({q[0], q[1], q[2], q[3], s[0], s[1], s[2], 0});
}

// The fourth half stays 0 because the opacity is in the position record.
PackedColour packColour(const SplatSet& splats, size_t i) {
    const float* c = &splats.colours[4 * i];
    return toHalves<4>({c[0], c[1], c[2], 0});
}

/// Makes the buffers of one scene. Records are packed straight into mapped memory, on every core,
/// because the frame stands still meanwhile.
class SceneWriter {
public:
    SceneWriter(VulkanContext& context, const SplatSet& splats, std::string* error)
        : context_(context), splats_(splats), error_(error) {}

    // Nothing is written to the buffer here; its content is undefined until a GPU pass fills it.
    bool scratch(VulkanBuffer& out, VkDeviceSize bytes, VkBufferUsageFlags usage = 0) {
        return context_.createBuffer(bytes, kUsage | usage, Memory::DeviceLocal, out, error_);
    }

    template <auto pack>
    bool packed(VulkanBuffer& out) {
        using Record = decltype(pack(splats_, 0));
        // An upload larger than the staging limit has to be split, and `filled` turns byte offsets
        // into record indices by division. A limit that is a whole number of records keeps a full
        // piece from ending inside one.
        static_assert(VulkanContext::kMaxStagingBytes % sizeof(Record) == 0);
        return filled<Record>(out, splats_.count, [&](size_t first, size_t count, std::byte* to) {
            for (size_t i = 0; i < count; ++i) {
                const Record record = pack(splats_, first + i);
                std::memcpy(to + i * sizeof(Record), &record, sizeof(Record));
            }
        });
    }

    // `records` may be less than `from` holds; the rest is ignored.
    template <class Record>
    bool copied(VulkanBuffer& out, const SplatArray<Record>& from, size_t records) {
        return filled<Record>(out, records, [&](size_t first, size_t count, std::byte* to) {
            std::memcpy(to, &from[first], count * sizeof(Record));
        });
    }

private:
    template <class Record, class Write>
    bool filled(VulkanBuffer& out, size_t records, const Write& write) {
        // The splat count decides, not this buffer's size, so a scene's filled buffers all go the
        // same way: 65,536 splats are written directly, 65,537 are staged, even a small palette.
        const bool direct = splats_.count <= kMaxDirectSplats;
        const VkDeviceSize bytes = records * sizeof(Record);
        const auto fill = [&](VkDeviceSize offset, std::span<std::byte> to) {
            // `write` runs on several threads at once, over separate ranges. Its first argument
            // counts from the start of the buffer, its pointer from the start of this piece: with
            // 16-byte records, offset 1,600 and begin 10, record 110 goes to byte 160 of `to`.
            parallelFor(to.size() / sizeof(Record), kPackGrain, [&](size_t begin, size_t end) {
                write(offset / sizeof(Record) + begin, end - begin, &to[begin * sizeof(Record)]);
            });
        };
        if (!context_.createBuffer(
                bytes, kUsage, direct ? Memory::HostVisible : Memory::DeviceLocal, out, error_)) {
            return false;
        }
        if (!direct) return context_.upload(out, 0, bytes, fill, staging_, error_);
        fill(0, {out.mapped, bytes});
        return true;
    }

    VulkanContext& context_;
    const SplatSet& splats_;
    std::string* error_;
    VulkanBuffer staging_;
};

} // namespace

bool examineScene(const SplatSet& splats, const Mat4& model, const VkPhysicalDeviceLimits& limits,
                  SceneFacts& out, std::string* error) {
    const size_t n = splats.count;
    if (n == 0) return fail(error, "the scene has no splats");
    if (splats.positions.size() < 3 * n || splats.rotations.size() < 4 * n ||
        splats.scales.size() < 3 * n || splats.colours.size() < 4 * n) {
        return fail(error, "splat arrays are shorter than the count");
    }
    // This also clears what an earlier scene left in `out`. A failure further down leaves it
    // partly filled.
    out = {.model = model, .count = splats.count};
    if (!invert(model, out.inverseModel)) return fail(error, "the model matrix is not invertible");
    takeFiniteBounds(splats, out);
    if (hasUsableSh(splats)) {
        out.shBands = splats.shBands;
        out.paletteSize = splats.shPaletteSize;
    }
    return fitsDevice(out, limits, error);
}

bool SceneBuffers::create(VulkanContext& context, const SplatSet& splats, const SceneFacts& scene,
                          std::string* error) {
    // 64 bits wide, so that the byte sizes below can't wrap: in 32 bits, n * 32 would from
    // 134,217,728 splats on.
    const VkDeviceSize n = scene.count;
    SceneWriter writer(context, splats, error);
    if (!writer.packed<packPosition>(positions) || !writer.packed<packShape>(shapes) ||
        !writer.scratch(projected, n * kProjectedSplatBytes) ||
        !writer.scratch(keys, n * sizeof(uint32_t)) ||
        !writer.scratch(visibleCount, kVisibleCountBytes) ||
        !writer.scratch(indirect, kIndirectBytes, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT)) {
        return false;
    }
    // Without SH the packed colours go straight into `colours`. With SH they go into baseColours,
    // and `colours` has the same record size but is left for the SH pass to write.
    if (scene.shBands == 0) return writer.packed<packColour>(colours);
    return writer.scratch(colours, n * sizeof(PackedColour)) &&
           writer.packed<packColour>(baseColours) && writer.copied(shLabels, splats.shLabels, n) &&
           writer.copied(shPalette, splats.shPalette,
                         paletteFloats(scene.paletteSize, scene.shBands));
}

} // namespace mrd
