#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "base/Vec3.h"

namespace mrd {

/// What a sort works in: megabytes for a large scene, so a worker keeps them from one sort to the
/// next rather than have the system map them, fault them in and unmap them for every sort.
struct SortBuffers {
    std::vector<uint32_t> keys;
    std::vector<uint16_t> highDigits;
    std::vector<uint32_t> places;
};

/// Fills `order` with every splat's index, far to near, in linear time: distances are told apart
/// to within 2^-14 of their size whatever their spread, and equal ones keep their order. A splat at
/// no finite distance goes with the farthest. `positions` holds x, y, z for each splat. `order`
/// may swap its storage with the buffers'.
void sortByDistance(std::span<const float> positions, Vec3 eye, std::vector<uint32_t>& order,
                    SortBuffers& buffers);

/// The same with buffers of its own.
void sortByDistance(std::span<const float> positions, Vec3 eye, std::vector<uint32_t>& order);

/// Sorts a scene on a thread of its own, so that no frame ever waits for a sort.
class SortWorker {
public:
    /// Throws std::system_error when the thread can't be started.
    explicit SortWorker(std::vector<float> positions);

    /// Waits for a sort in progress.
    ~SortWorker();

    /// Requests aren't queued: the next sort is for the newest eye.
    void request(Vec3 eye);

    /// When a new order is ready, swaps it with `order`, whose storage a later sort reuses, and
    /// gives its duration. Otherwise false, with nothing changed.
    bool takeResult(std::vector<uint32_t>& order, double& milliseconds);

    uint64_t completedSorts() const;

private:
    std::optional<Vec3> nextRequest();
    void sortUntilStopped();

    const std::vector<float> positions_;

    mutable Mutex mutex_; ///< guards all below, and is never held during a sort
    ConditionVariable wake_;
    std::optional<Vec3> requested_;
    bool stopping_ = false;
    std::vector<uint32_t> result_;
    bool resultReady_ = false;
    double lastMs_ = 0;
    uint64_t completed_ = 0;

    std::jthread thread_;
};

} // namespace mrd
