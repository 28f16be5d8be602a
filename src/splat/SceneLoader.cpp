/*
 * Loads a scene on a detached thread and hands it over through a State that the loader and its
 * jobs own together. start counts a job as running, runJob builds the scene privately and
 * publishes it under the mutex, and take moves it out. Because each Job holds its own reference to
 * the State, destroying the loader leaves a running load with valid memory.
 */
#include "splat/SceneLoader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Job.h"
#include "base/Log.h"
#include "base/Mutex.h"
#include "splat/SelfTest.h"
#include "splat/SplatFile.h"

namespace quest {
namespace {

std::optional<mrd::Mat4> parseMatrix(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream words(text);
    std::string word;
    mrd::Mat4 matrix;
    for (float& element : matrix.m) {
        if (!(words >> word)) return std::nullopt;
        char* end = nullptr;
        // strtof reports overflow through errno but never clears it. "1e50" fails by errno, "1.5x"
        // by stopping early, and "nan" only by isfinite.
        errno = 0;
        element = std::strtof(word.c_str(), &end);
        if (end != word.c_str() + word.size() || errno != 0 || !std::isfinite(element)) {
            return std::nullopt;
        }
    }
    // A seventeenth word is an error too, not ignored.
    if (words >> word) return std::nullopt;
    return matrix;
}

void logFailure(const std::string& path, const std::string& error) {
    mrd::logError("Loading %s failed: %s", path.c_str(), mrd::printable(error).c_str());
}

} // namespace

// Shared with the threads, which may outlive the loader.
struct SceneLoader::State {
    // Set before the first thread starts and only read afterwards, so it needs no lock.
    mrd::ImageDecoder decoder;
    std::atomic<int> running = 0;
    mrd::Mutex mutex; // guards scene
    std::unique_ptr<LocalScene> scene;
};

struct SceneLoader::Job {
    std::shared_ptr<State> state;
    std::string path;
    std::string modelMatrixPath;
    std::string selfTestFolder;
};

SceneLoader::SceneLoader(mrd::ImageDecoder decoder) : state_(std::make_shared<State>()) {
    state_->decoder = std::move(decoder);
}

void SceneLoader::start(std::string path, std::string modelMatrixPath, std::string selfTestFolder) {
    Job job{state_, std::move(path), std::move(modelMatrixPath), std::move(selfTestFolder)};
    // Counted before the thread exists, so loading() is already true when start returns.
    ++state_->running;
    std::thread([job = std::move(job)] {
        std::string error;
        if (!mrd::runGuarded([&] { runJob(job); }, &error)) logFailure(job.path, error);
        // Lowered only after runJob has published its scene, so loading() doesn't turn false
        // between the two.
        --job.state->running;
    }).detach();
}

bool SceneLoader::loading() const {
    const std::lock_guard lock(state_->mutex);
    return state_->running > 0 || state_->scene;
}

std::unique_ptr<LocalScene> SceneLoader::take() {
    const std::lock_guard lock(state_->mutex);
    return std::move(state_->scene);
}

void SceneLoader::runJob(const Job& job) {
    State& state = *job.state;
    const char* path = job.path.c_str();
    runWebpSelfTest(state.decoder, job.selfTestFolder);
    if (!mrd::fileSize(job.path)) {
        mrd::logWarning("No scene at %s (adb push <scene>.sog %s)", path, path);
        return;
    }

    // Filled while no other thread can see it; a failed load leaves an earlier, untaken scene in
    // place.
    auto scene = std::make_unique<LocalScene>();
    scene->model = loadModelMatrix(job.modelMatrixPath);
    const mrd::Clock::time_point start = mrd::Clock::now();
    std::string error;
    if (!mrd::loadSplatFile(job.path, mrd::SplatFormat::Auto, state.decoder, {}, scene->splats,
                            nullptr, &error)) {
        logFailure(job.path, error);
        return;
    }
    // LocalScene promises this order, so it is set before the scene is published.
    scene->splats.spreadOrder();
    mrd::logInfo("Loaded %s: %u splats, SH bands %u, in %.0f ms", path, scene->splats.count,
                 scene->splats.shBands, mrd::millisecondsSince(start));

    // A scene that was never taken is freed after the lock, for which the frame may be waiting.
    const std::lock_guard lock(state.mutex);
    // Locals die in reverse order: the lock, declared after `scene`, is released before the
    // swapped-out scene is freed.
    state.scene.swap(scene);
}

mrd::Mat4 loadModelMatrix(const std::string& path) {
    std::string text;
    if (!mrd::readFile(path, text)) {
        mrd::logInfo("No %s; the scene uses the identity model matrix", path.c_str());
        return {};
    }
    const std::optional<mrd::Mat4> matrix = parseMatrix(std::move(text));
    if (!matrix) {
        mrd::logWarning("%s: expected 16 numbers; using the identity model matrix", path.c_str());
        return {};
    }
    mrd::logInfo("Model matrix from %s", path.c_str());
    return *matrix;
}

} // namespace quest
