/*
 * Judges on a thread of its own whether each frame's GPU work was done by the frame's latch.
 * mark() puts numbered fences on the application's queue, and judge() then queues a frame that
 * owns the marks made since the one before, so a frame's marks must come first. run() takes the
 * entries in order, waits on their fences and notes the late ones, which reportJudged() later
 * sends from its caller's thread. The mutex guards the lists that both sides share and is released
 * while the thread waits on a fence or the probe.
 */
#include "headset/Compositor.h"

#include <algorithm>
#include <utility>

#include "headset/Rules.h"
#include "headset/Runtime.h"

namespace headset {
namespace {

// A wait of the compositor's while the driver pauses, in which the clock stands still: the latch
// then comes no nearer, and the GPU's work goes on.
constexpr XrDuration kPausedWait = 1'000'000;

} // namespace

// The thread is the last member declared, so everything that run() uses is built before it starts.
Compositor::Compositor(const Gpu& gpu) : gpu_(gpu), thread_([this] { run(); }) {}

Compositor::~Compositor() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // run() hands back the fences it took before it looks at the stop flag again, so after the
    // join each one is in marks_ or free_, and no lock is needed.
    thread_.join();
    for (const Mark& mark : marks_) {
        // Vulkan forbids destroying a fence that a pending submission still uses.
        wait(mark.fence);
        free_.push_back(mark.fence);
    }
    for (const VkFence fence : free_) {
        vkDestroyFence(gpu_.device, fence, nullptr);
    }
}

void Compositor::mark() {
    VkFence fence = VK_NULL_HANDLE;
    {
        const std::scoped_lock lock(mutex_);
        if (!free_.empty()) {
            fence = free_.back();
            free_.pop_back();
        }
    }
    if (fence) {
        // A recycled fence is still signalled from its last use, and a submission needs it
        // unsignalled.
        requireVulkan(vkResetFences(gpu_.device, 1, &fence));
    } else {
        const VkFenceCreateInfo info{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        requireVulkan(vkCreateFence(gpu_.device, &info, nullptr, &fence));
    }
    // A submission of no work signals its fence once all that was queued before it is done.
    if (const VkResult result = vkQueueSubmit(gpu_.queue, 0, nullptr, fence); result < 0) {
        // The fence is in neither list yet, so nothing else would destroy it.
        vkDestroyFence(gpu_.device, fence, nullptr);
        requireVulkan(result);
    }
    const std::scoped_lock lock(mutex_);
    marks_.push_back({++lastSerial_, fence});
}

void Compositor::judge(uint64_t frame, XrTime time, XrDuration started,
                       std::optional<XrDuration> latch) {
    {
        const std::scoped_lock lock(mutex_);
        std::optional<uint64_t> mark;
        // Serials start at 1, so 0 stands for no mark. If the last frame ended at 3 and the newest
        // mark is 5, this frame owns 4 and 5; a frame that added none gets no mark.
        if (lastSerial_ != markOfLastFrame_.value_or(0)) mark = markOfLastFrame_ = lastSerial_;
        frames_.push_back(Frame{frame, time, started, latch, mark});
    }
    changed_.notify_all();
}

void Compositor::missed(const char* at, uint64_t frame, XrTime time, XrDuration from, XrDuration to,
                        XrDuration late) {
    {
        const std::scoped_lock lock(mutex_);
        frames_.push_back(Missed{{at, frame, time, late, false}, from, to});
    }
    changed_.notify_all();
}

uint64_t Compositor::reportJudged() {
    std::vector<Late> late;
    uint64_t judged = 0;
    {
        // Both are taken under one lock, so no frame is counted whose lateness isn't in the list.
        const std::scoped_lock lock(mutex_);
        late.swap(late_);
        judged = judged_;
    }
    for (const Late& each : late) {
        runtime().report("late", Record()
                                     .add("at", each.at)
                                     .add("time", each.time)
                                     .add("frame", each.frame)
                                     .add("milliseconds", double(each.late) * 1e-6)
                                     .add("machine", each.machine));
    }
    return judged;
}

void Compositor::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !frames_.empty(); });
        if (stopping_) return;
        if (const auto* missed = std::get_if<Missed>(&frames_.front())) {
            Missed judged = *missed;
            frames_.pop_front();
            lock.unlock();
            // Asked without the lock, as the answer may have to wait for the probe to wake. A
            // delay of 4 ms is the machine's if the probe lost 4 ms or more.
            judged.late.machine = probe_.lostWithin(judged.from, judged.to) >= judged.late.late;
            lock.lock();
            late_.push_back(judged.late);
            continue;
        }
        const Frame frame = std::get<Frame>(frames_.front());
        std::vector<Mark> marks;
        while (frame.mark && !marks_.empty() && marks_.front().serial <= *frame.mark) {
            marks.push_back(marks_.front());
            marks_.pop_front();
        }
        lock.unlock();

        std::optional<Late> late;
        if (frame.mark && frame.latch) {
            // One queue runs its work in order, so a frame's drawing is done no sooner than that
            // of the frame before.
            const XrDuration latch = *frame.latch;
            // If the earlier work ended after this latch, this frame is late without asking.
            // Otherwise marks can't be empty, since a frame's mark is newer than those already
            // taken.
            if (lastDone_ <= latch && doneBy(marks.back().fence, latch)) {
                lastDone_ = std::max(lastDone_, std::min(runtime().clockNanoseconds(), latch));
            } else {
                wait(marks.back().fence);
                lastDone_ = runtime().clockNanoseconds();
                // The frame's drawing waited for the frame before's on the queue, so a stall
                // from that one's start on can have made it late.
                const XrDuration by = lastDone_ - latch;
                late = Late{"gpu", frame.number, frame.time, by,
                            probe_.lostWithin(lastStarted_, lastDone_) >= by};
            }
        }
        // Frames without a latch come here too: a fence must be signalled before it is free for
        // mark() to reset.
        for (const Mark& mark : marks) {
            wait(mark.fence);
        }
        lastStarted_ = frame.started;

        lock.lock();
        for (const Mark& mark : marks) {
            free_.push_back(mark.fence);
        }
        if (late) late_.push_back(*late);
        frames_.pop_front();
        ++judged_;
    }
}

bool Compositor::doneBy(VkFence fence, XrDuration latch) {
    XrDuration now = runtime().clockNanoseconds(), waited = latch - now;
    while (now < latch) {
        const VkResult result = vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, uint64_t(waited));
        if (result != VK_TIMEOUT) return result == VK_SUCCESS;
        const XrDuration before = std::exchange(now, runtime().clockNanoseconds());
        // A clock that hasn't moved means a pause, so it looks again after a short wait. With the
        // latch at 10 ms, a timeout at 9 ms leaves 1 ms to wait.
        waited = now == before ? kPausedWait : latch - now;
    }
    return vkGetFenceStatus(gpu_.device, fence) == VK_SUCCESS;
}

void Compositor::wait(VkFence fence) const {
    vkWaitForFences(gpu_.device, 1, &fence, VK_TRUE, UINT64_MAX);
}

} // namespace headset
