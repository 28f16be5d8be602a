#include "scans/ScanSplats.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <vector>

#include "base/Files.h"
#include "base/Text.h"
#include "scans/ScanFiles.h"
#include "scans/VoxelGrid.h"
#include "splat/RowSampling.h"

namespace mrd::scan {
namespace {

constexpr std::string_view kDepthExtension = ".f32";
constexpr double kSizeTolerance = 1e-9;

// A headset's camera takes a few million pixels; a photo is read whole and then decoded whole
// before it is scaled down, and both buffers are kept for the next frame. Only its colours at
// the depth map's samples are used, so it is taken as a gallery thumbnail is: what its decode
// holds at its peak, which on some platforms is five times the picture, is bounded too.
constexpr uint64_t kMaxPhotoBytes = 32 << 20;
constexpr uint64_t kMaxPhotoPixels = uint64_t(1) << 24;
constexpr uint64_t kMaxPhotoDecodeBytes = 128 << 20;

std::vector<std::string> selectFrames(const std::string& folder, uint32_t stride) {
    std::vector<std::string> names;
    for (const std::string& file : listFolder(folder + "/depth")) {
        if (file.ends_with(kDepthExtension))
            names.push_back(file.substr(0, file.size() - kDepthExtension.size()));
    }
    std::ranges::sort(names);
    std::vector<std::string> selected;
    for (size_t i = 0; i < names.size(); i += std::max(stride, 1u)) {
        selected.push_back(std::move(names[i]));
    }
    return selected;
}

class Fusion {
public:
    Fusion(const std::string& folder, const ImageDecoder& decoder, const SplatBuildOptions& options)
        : folder_(folder), decoder_(decoder), options_(options), grid_(options.voxelSize) {}

    bool cancelled() const { return options_.cancel && *options_.cancel; }
    // Coarsening stops at maxVoxelSize, and scattered poses would then grow the grid without end.
    bool full() const { return grid_.full(); }
    SplatBuildStats stats() const {
        return {framesUsed_, framesColoured_, grid_.size(), grid_.count()};
    }

    void addFrame(const std::string& name) {
        ScanFrame frame;
        if (!readFrame(folder_ + "/frames/" + name + ".json", name, frame) ||
            !readFloats(folder_ + "/depth/" + name + std::string(kDepthExtension),
                        frame.depthSamples(), depth_)) {
            return;
        }
        const bool coloured = decodePhoto(frame);
        grid_.addDepthFrame(frame, depth_, coloured ? &photo_ : nullptr, options_.nearDepth,
                            options_.farDepth);
        ++framesUsed_;
        framesColoured_ += coloured;
        coarsenWhile([this] { return grid_.count() > options_.maxVoxels; });
    }

    void fitToSplatLimit() {
        coarsenWhile([this] { return cellsWithHits(options_.minHits) > options_.maxSplats; });
    }

    SplatSet makeSplats() const {
        const uint32_t threshold = hitThreshold();
        const float scale = float(grid_.size()) * options_.splatScale;
        // The grid's order is a hash's, so an even pick from it is even in space too. It is picked
        // as the cells are visited: cells that tie may be millions more than the splats kept.
        const RowSampling pick = RowSampling::within(cellsWithHits(threshold), options_.maxSplats);
        SplatSet splats;
        splats.reset(uint32_t(pick.kept), 0);
        uint64_t passed = 0, next = 0;
        grid_.forEachCell([&](const VoxelGrid::Point& mean, const VoxelCell& cell) {
            if (cell.hits < threshold || next == pick.kept || passed++ != pick.rowOf(next)) return;
            const float perByte = 1 / (float(cell.hits) * UINT8_MAX);
            for (size_t i = 0; i < 3; ++i) {
                splats.positions[3 * next + i] = float(mean[i]);
                splats.scales[3 * next + i] = scale;
                splats.colours[4 * next + i] = float(cell.colour[i]) * perByte;
            }
            splats.colours[4 * next + 3] = options_.opacity;
            splats.setRotation(next++, 1, 0, 0, 0);
        });
        splats.computeBounds();
        return splats;
    }

private:
    bool decodePhoto(const ScanFrame& frame) {
        if (!decoder_ ||
            !mrd::readFile(folder_ + "/images/" + frame.camera + "/" + frame.photoId + ".jpg",
                           photoFile_, kMaxPhotoBytes)) {
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(photoFile_.data());
        const std::optional<uint64_t> peak =
            decoder_.peakBytes ? decoder_.peakBytes(bytes, photoFile_.size()) : std::nullopt;
        return (!peak || *peak <= kMaxPhotoDecodeBytes) &&
               decoder_(bytes, photoFile_.size(), photo_, nullptr, kMaxPhotoPixels);
    }

    template <class TooFine>
    void coarsenWhile(TooFine tooFine) {
        const double bound = std::max(options_.voxelSize, options_.maxVoxelSize) + kSizeTolerance;
        while (!cancelled() && grid_.size() + options_.voxelStep <= bound && tooFine()) {
            grid_ = grid_.resampled(grid_.size() + options_.voxelStep);
        }
    }

    size_t cellsWithHits(uint32_t least) const {
        size_t cells = 0;
        grid_.forEachCell([&](const auto&, const VoxelCell& cell) { cells += cell.hits >= least; });
        return cells;
    }

    // With too many cells, only those hit more often than the last that would fit are kept. If none
    // is, as when all counts tie, those that tie are, to be thinned.
    uint32_t hitThreshold() const {
        const uint32_t least = std::max(options_.minHits, 1u);
        if (cellsWithHits(least) <= options_.maxSplats) return least;

        std::vector<uint32_t> hits;
        hits.reserve(grid_.count());
        grid_.forEachCell([&](const auto&, const VoxelCell& cell) { hits.push_back(cell.hits); });
        const auto lastThatFits = hits.begin() + options_.maxSplats - 1;
        std::ranges::nth_element(hits, lastThatFits, std::greater());
        return std::ranges::max(hits) > *lastThatFits ? *lastThatFits + 1 : *lastThatFits;
    }

    const std::string& folder_;
    const ImageDecoder& decoder_;
    const SplatBuildOptions& options_;
    VoxelGrid grid_;
    uint32_t framesUsed_ = 0;
    uint32_t framesColoured_ = 0;

    // Reused from frame to frame.
    std::vector<float> depth_;
    std::string photoFile_;
    Image photo_;
};

} // namespace

bool buildSplats(const std::string& folder, const ImageDecoder& decoder,
                 const SplatBuildOptions& options, SplatSet& out, std::string* error,
                 const std::function<void(float)>& progress, SplatBuildStats* stats) {
    assert(options.maxSplats > 0 && options.voxelSize > 0 && options.voxelStep > 0);
    const std::vector<std::string> frames = selectFrames(folder, options.frameStride);
    Fusion fusion(folder, decoder, options);
    for (size_t i = 0; i < frames.size() && !fusion.cancelled(); ++i) {
        fusion.addFrame(frames[i]);
        if (fusion.full()) return fail(error, "the scan covers too much space");
        if (progress) progress(float(i + 1) / float(frames.size()));
    }
    fusion.fitToSplatLimit();
    if (fusion.cancelled()) return fail(error, "cancelled");
    if (fusion.stats().framesUsed == 0)
        return fail(error, "the scan has no photo with both a position and depth");

    out = fusion.makeSplats();
    if (out.count == 0) return fail(error, "no voxel was hit often enough to keep");
    if (stats) *stats = fusion.stats();
    return true;
}

} // namespace mrd::scan
