/*
 * Keeps the simulated headset's objects and clock, and lets the driver steer both. A call's name
 * and handle go through enter, which counts it and may answer with a loss or a planned fault
 * instead. At a pause the application's thread stays here and obeys the driver's lines until "go",
 * while the clock stands still. The clock has a mutex of its own, so that other threads can read
 * it during the pause.
 */
#include "headset/Runtime.h"

#include <utility>

namespace headset {

Runtime& runtime() {
    // Never destroyed: what the application leaked must not touch Vulkan while the process ends.
    static Runtime* const state = new Runtime;
    return *state;
}

void Runtime::report(const char* event, Record record) {
    link.send(record.add("event", event).text() + "\n");
}

void Runtime::pause(bool endsTurn) {
    const mrd::Clock::time_point start = mrd::Clock::now();
    {
        // The lock is held only to stop the clock, not while the driver is awaited; otherwise
        // every reader of the clock would block for the whole pause.
        const std::scoped_lock lock(clockMutex_);
        pausedSince_ = start;
        ++pauseChanges_;
    }
    Record status;
    const auto seconds = [&](mrd::Clock::time_point from) {
        return std::chrono::duration<double>(start - from).count();
    };
    if (endsTurn && turnStart_) status.add("turn", seconds(*turnStart_));
    // The first turn ends the start, from the load up to the main loop.
    if (endsTurn && startFrom_) status.add("start", seconds(*std::exchange(startFrom_, {})));
    status.add("timed", endsTurn); // the turn that follows
    if (const Session* session = only<Session>()) {
        status.add("state", session->state).add("frames", session->frames);
        status.add("judged", session->compositor->reportJudged());
        if (session->lastFrame) status.add("frame", *session->lastFrame);
    }
    report("pause", status);
    for (std::string line; (line = link.readLine()) != "go";) {
        obey(line);
    }
    const mrd::Clock::time_point end = mrd::Clock::now();
    {
        const std::scoped_lock lock(clockMutex_);
        // The pause is added and the stop lifted under one lock, so a reader sees the clock go on
        // from where it stood. With a pause from 10 s to 14 s after the load, it reads 10 s
        // throughout the pause and 11 s at 15 s.
        paused_ += end - start;
        pausedSince_.reset();
        ++pauseChanges_;
    }
    // A pause within a turn clears the turn's start, so that turn is reported without a time.
    // Until the first turn has ended, such a pause also moves the start's beginning to its own
    // end.
    turnStart_ = endsTurn ? std::optional(end) : std::nullopt;
    if (!endsTurn && !startTimed_) startFrom_ = end;
    startTimed_ |= endsTurn;
}

XrDuration Runtime::clockNanoseconds() const {
    const std::scoped_lock lock(clockMutex_);
    const mrd::Clock::time_point now = pausedSince_.value_or(mrd::Clock::now());
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - loaded_ - paused_).count();
}

uint64_t Runtime::pauseChanges() const {
    const std::scoped_lock lock(clockMutex_);
    return pauseChanges_;
}

std::optional<int32_t> Runtime::enter(const std::string& call, uint64_t handle) {
    ++calls[call];
    LossPlan& plan = device.lossPlan;
    const Swapchain* swapchain = find<Swapchain>(handle);
    const bool counts = !plan.onPanel || (swapchain && swapchain->info.arraySize == 1);
    // The countdown comes last in the condition, so only matching calls lower it: with `after` at
    // 2, two of them pass and the third brings the loss. The exchange makes it happen once, and
    // the check below already applies it to this same call.
    if (plan.loss != Loss::None && plan.call == call && counts && plan.after-- == 0) {
        lose(std::exchange(plan.loss, Loss::None));
    }
    // What is lost can still be destroyed, the event that tells of it still be polled, and the
    // loader can still look up the functions that it destroys with.
    const bool stillWorks =
        call.starts_with("xrDestroy") || call == "xrPollEvent" || call == "xrGetInstanceProcAddr";
    if (device.lost != Loss::None && !stillWorks) {
        // The search climbs from the handle through its parents, so a lost session fails the calls
        // on itself and on what belongs to it, while calls on the instance go on working.
        for (const Object* object = find<Object>(handle); object;
             object = find<Object>(object->parent)) {
            if (device.lost == Loss::Session && dynamic_cast<const Session*>(object)) {
                return XR_ERROR_SESSION_LOST;
            }
            if (device.lost == Loss::Instance && dynamic_cast<const Instance*>(object)) {
                return XR_ERROR_INSTANCE_LOST;
            }
        }
    }
    const auto found = device.faults.find(call);
    if (found == device.faults.end() || found->second.times == 0) return std::nullopt;
    Fault& fault = found->second;
    // The calls to let through are counted off before the faults: with `after` 1 and `times` 2,
    // the first call passes, the next two get the result and the fourth passes. Only a count above
    // zero is lowered, so a negative one would never run out.
    if (fault.after > 0) {
        --fault.after;
        return std::nullopt;
    }
    if (fault.times > 0) --fault.times;
    return fault.result;
}

void Runtime::lose(Loss loss) {
    device.lost = loss;
    const Session* session = only<Session>();
    if (loss == Loss::Session) {
        // A session's loss is a state, which the next polls make into an event; an instance has no
        // states, so its event is posted directly.
        device.goal = XR_SESSION_STATE_LOSS_PENDING;
    } else {
        device.post(
            XrEventDataInstanceLossPending{.type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING,
                                           .lossTime = session ? session->predictedTime : 0});
    }
}

void Runtime::destroy(uint64_t id) {
    std::vector<uint64_t> children;
    // The children are collected first, because destroying one erases it from the map that this
    // loop walks. Each then does the same for its own children, and the object itself goes last.
    for (const auto& [childId, child] : objects_) {
        if (child->parent != id) continue;
        children.push_back(childId);
        if (const char* name = child->leakName()) {
            report("finding", Record().add("text", mrd::format("%s was never destroyed", name)));
        }
    }
    for (const uint64_t child : children) {
        destroy(child);
    }
    objects_.erase(id);
}

} // namespace headset
