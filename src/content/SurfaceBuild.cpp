/*
 * Runs Surface::build on a detached thread that shares a Job with its owner. start() makes a fresh
 * Job, the thread fills its surface and sets `done`, and take() then moves the surface out and
 * drops the Job. Cancelling drops it earlier and sets `cancel`, which the build polls.
 */
#include "content/SurfaceBuild.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "base/Job.h"
#include "base/Log.h"

namespace mrd::nav {
namespace {

template <class Work>
void tryBuilding(Work work) {
    if (std::string error; !runGuarded(work, &error)) {
        logWarning("Teleport: no surface for this scene (%s)", error.c_str());
    }
}

} // namespace

struct SurfaceBuild::Job {
    std::atomic<bool> cancel = false;
    std::atomic<bool> done = false; ///< hands `surface` from the build's thread to the owner
    Surface surface;
};

SurfaceBuild& SurfaceBuild::operator=(SurfaceBuild&& other) noexcept {
    cancel();
    job_ = std::move(other.job_);
    return *this;
}

void SurfaceBuild::start(SplatArray<float> positions, SplatArray<float> colours, const Mat4& model,
                         float cellSize) {
    cancel();
    job_ = std::make_shared<Job>();
    auto run = [job = job_, positions = std::move(positions), colours = std::move(colours),
                settings = Surface::Settings{.model = model, .cellSize = cellSize}] {
        tryBuilding([&] {
            job->surface.build(positions, colours, settings, &job->cancel);
            // Comes after the build, so whoever reads true in take() also sees the finished
            // surface. A cancelled build gets here too, but its owner has let go of the job by
            // then.
            job->done = true;
        });
    };
    tryBuilding([&] { std::thread(std::move(run)).detach(); });
}

std::unique_ptr<Surface> SurfaceBuild::take() {
    if (!job_ || !job_->done) return nullptr;
    return std::make_unique<Surface>(std::move(std::exchange(job_, nullptr)->surface));
}

void SurfaceBuild::cancel() {
    if (job_) std::exchange(job_, nullptr)->cancel = true;
}

} // namespace mrd::nav
