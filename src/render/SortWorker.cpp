#include "render/SortWorker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

#include "base/Clock.h"
#include "base/Job.h"
#include "base/Log.h"

namespace mrd {
namespace {

constexpr long kMinBucketBits = 10, kMaxBucketBits = 20;
constexpr double kBucketsPerSplat = 0.25;

uint32_t bucketsFor(size_t splats) {
    const long wanted = std::lround(std::log2(static_cast<double>(splats) * kBucketsPerSplat));
    return 1u << std::clamp(wanted, kMinBucketBits, kMaxBucketBits);
}

} // namespace

void sortByDistance(std::span<const float> positions, Vec3 eye, std::vector<uint32_t>& order) {
    const size_t count = positions.size() / 3;
    order.resize(count);
    if (count == 0) return;

    // Each word holds a distance first and then, in its place, the key.
    const auto keys = std::make_unique_for_overwrite<uint32_t[]>(count);
    float nearest = std::numeric_limits<float>::infinity(), farthest = 0;
    for (size_t i = 0; i < count; ++i) {
        const float d =
            distance({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}, eye);
        keys[i] = std::bit_cast<uint32_t>(d);
        if (!std::isfinite(d)) continue;
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }

    std::vector<uint32_t> places(bucketsFor(count));
    const auto lastKey = static_cast<float>(places.size() - 1);
    const float scale = farthest > nearest ? lastKey / (farthest - nearest) : 0;
    for (size_t i = 0; i < count; ++i) {
        // Negative infinity or NaN for a distance that isn't finite.
        const float key = (farthest - std::bit_cast<float>(keys[i])) * scale;
        keys[i] = key > 0 ? static_cast<uint32_t>(std::min(key, lastKey)) : 0;
        ++places[keys[i]];
    }

    std::exclusive_scan(places.begin(), places.end(), places.begin(), 0u);
    for (size_t i = 0; i < count; ++i) {
        order[places[keys[i]]++] = static_cast<uint32_t>(i);
    }
}

SortWorker::SortWorker(std::vector<float> positions)
    : positions_(std::move(positions)), thread_([this] {
          std::string error;
          if (!runGuarded([this] { sortUntilStopped(); }, &error)) {
              logError("The CPU sort stopped: %s", error.c_str());
          }
      }) {}

SortWorker::~SortWorker() {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
}

void SortWorker::request(Vec3 eye) {
    {
        const std::scoped_lock lock(mutex_);
        requested_ = eye;
    }
    wake_.notify_one();
}

bool SortWorker::takeResult(std::vector<uint32_t>& order, double& milliseconds) {
    const std::scoped_lock lock(mutex_);
    if (!std::exchange(resultReady_, false)) return false;
    order.swap(result_);
    milliseconds = lastMs_;
    return true;
}

uint64_t SortWorker::completedSorts() const {
    const std::scoped_lock lock(mutex_);
    return completed_;
}

std::optional<Vec3> SortWorker::nextRequest() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    return stopping_ ? std::nullopt : std::exchange(requested_, std::nullopt);
}

void SortWorker::sortUntilStopped() {
    std::vector<uint32_t> scratch;
    while (const std::optional<Vec3> eye = nextRequest()) {
        const Clock::time_point start = Clock::now();
        sortByDistance(positions_, *eye, scratch);
        const double milliseconds = millisecondsSince(start);

        const std::scoped_lock lock(mutex_);
        result_.swap(scratch);
        resultReady_ = true;
        lastMs_ = milliseconds;
        ++completed_;
    }
}

} // namespace mrd
