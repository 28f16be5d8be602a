#include "render/SortWorker.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <span>
#include <utility>

#include "base/Clock.h"
#include "base/Job.h"
#include "base/Log.h"

namespace mrd {
namespace {

// Keys are sorted a digit at a time, from the lowest; a digit's counts stay in the nearest cache.
constexpr uint32_t kDigitBits = 11, kDigitCount = 2;
constexpr uint32_t kKeyBits = kDigitBits * kDigitCount;
constexpr uint32_t kDigits = 1u << kDigitBits, kDigitMask = kDigits - 1;

// A float's bits without its sign, and the least of them that is infinite or NaN.
constexpr uint32_t kSignBit = 0x80000000, kInfinityBits = 0x7F800000;

} // namespace

void sortByDistance(std::span<const float> positions, Vec3 eye, std::vector<uint32_t>& order,
                    SortBuffers& buffers) {
    const size_t count = positions.size() / 3;
    order.resize(count);
    if (count == 0) return;

    // A distance's bits, read as an integer, grow with it by the same count in every octave. Keys
    // of their difference from the farthest's give each octave as many steps, however far apart the
    // nearest and the farthest are: one splat kilometres away costs a scene a few octaves' worth of
    // steps, not all of them. Each word holds those bits first and then, in their place, the key.
    std::vector<uint32_t>& keys = buffers.keys;
    keys.resize(count);
    uint32_t nearest = UINT32_MAX, farthest = 0;
    for (size_t i = 0; i < count; ++i) {
        const float d =
            distance({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}, eye);
        keys[i] = std::bit_cast<uint32_t>(d) & ~kSignBit;
        if (keys[i] >= kInfinityBits) continue;
        nearest = std::min(nearest, keys[i]);
        farthest = std::max(farthest, keys[i]);
    }

    // The lowest bits go when the spread needs more than the key has: even across every finite
    // float, a step is then at most 2^-14 of the distance.
    const uint32_t spread = farthest >= nearest ? farthest - nearest : 0;
    const int drop = std::max(int(std::bit_width(spread)) - int(kKeyBits), 0);
    std::vector<uint32_t>& places = buffers.places;
    places.assign(kDigits * kDigitCount, 0);
    const std::span low = std::span(places).first(kDigits), high = std::span(places).last(kDigits);
    for (size_t i = 0; i < count; ++i) {
        // What isn't finite goes with the farthest.
        keys[i] = keys[i] < kInfinityBits ? (farthest - keys[i]) >> drop : 0;
        ++low[keys[i] & kDigitMask];
        ++high[keys[i] >> kDigitBits];
    }
    std::exclusive_scan(low.begin(), low.end(), low.begin(), 0u);
    std::exclusive_scan(high.begin(), high.end(), high.begin(), 0u);

    // By the low digit into `order`, keeping each one's high digit beside it; then by the high
    // digit into `keys`, whose own keys are no longer needed, and which becomes the order. Each
    // pass keeps equal digits in the order that they come in, so equal keys keep index order.
    std::vector<uint16_t>& highDigits = buffers.highDigits;
    highDigits.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t place = low[keys[i] & kDigitMask]++;
        order[place] = static_cast<uint32_t>(i);
        highDigits[place] = static_cast<uint16_t>(keys[i] >> kDigitBits);
    }
    for (size_t at = 0; at < count; ++at) {
        keys[high[highDigits[at]]++] = order[at];
    }
    order.swap(keys);
}

void sortByDistance(std::span<const float> positions, Vec3 eye, std::vector<uint32_t>& order) {
    SortBuffers buffers;
    sortByDistance(positions, eye, order, buffers);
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
    SortBuffers buffers;
    while (const std::optional<Vec3> eye = nextRequest()) {
        const Clock::time_point start = Clock::now();
        sortByDistance(positions_, *eye, scratch, buffers);
        const double milliseconds = millisecondsSince(start);

        const std::scoped_lock lock(mutex_);
        result_.swap(scratch);
        resultReady_ = true;
        lastMs_ = milliseconds;
        ++completed_;
    }
}

} // namespace mrd
