#pragma once

#include <memory>

#include "content/Surface.h"
#include "splat/SplatSet.h"

namespace mrd::nav {

/// Builds a Surface in the background. No call waits for the build's thread, not even the
/// destructor: a cancelled build owns all it uses, and ends by itself.
class SurfaceBuild {
public:
    SurfaceBuild() = default;
    SurfaceBuild(SurfaceBuild&&) = default;
    SurfaceBuild& operator=(SurfaceBuild&& other) noexcept;
    ~SurfaceBuild() { cancel(); }

    /// Cancels the pending build first. One that runs out of memory is logged and gives nothing.
    void start(SplatArray<float> positions, SplatArray<float> colours, const Mat4& model,
               float cellSize);

    /// The finished surface, once; otherwise null.
    std::unique_ptr<Surface> take();

    void cancel();

private:
    struct Job;
    std::shared_ptr<Job> job_;
};

} // namespace mrd::nav
