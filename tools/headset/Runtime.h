#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/Mutex.h"
#include "headset/ApplicationClock.h"
#include "headset/Device.h"
#include "headset/Link.h"
#include "headset/Objects.h"
#include "headset/Record.h"
#include "headset/Rules.h"

namespace headset {

/// The state of the simulated headset. It outlives instances, as a real runtime's service does.
class Runtime {
public:
    mrd::Mutex mutex;                                 ///< held throughout every OpenXR call
    static inline thread_local bool isInside = false; ///< of such a call
    static inline thread_local ApplicationClock applicationClock;
    Link link;
    Device device;
    std::map<std::string, uint64_t> calls;

    /// Tells the driver of something that happened.
    void report(const char* event, Record record = {});

    /// Reports the session's state, then obeys the driver until it lets the application go on.
    /// A pause at the end of a turn of the main loop also reports how long that turn took; the
    /// first reports the application's start instead, from the load up to its main loop.
    void pause(bool endsTurn);

    /// The headset's clock: the wall time since the runtime was loaded, less the driver's
    /// pauses, in which it stands still; the viewer stands still then too, while a test looks. It
    /// runs through the runtime's calls as well, their waits for the application's GPU work
    /// included, as a compositor's clock does. Any thread may read it.
    XrDuration clockNanoseconds() const;

    /// Counts the starts and ends of the driver's pauses: a thread that reads it before and after
    /// two readings of the clock knows whether the clock stood still for a while between them.
    uint64_t pauseChanges() const;

    /// Counts a call, and gives the result that the driver wants in place of its own, or that
    /// of a loss of what the call's handle belongs to.
    std::optional<int32_t> enter(const std::string& call, uint64_t handle);

    /// Loses the session or the instance, as `lossPlan` says, and tells the application.
    void lose(Loss loss);

    /// Takes an object in. Ids are never used again, so a stale handle is always noticed.
    template <class T>
    typename T::Handle add(std::unique_ptr<T> object, uint64_t parent) {
        object->id = ++lastId_;
        object->parent = parent;
        objects_[lastId_] = std::move(object);
        return reinterpret_cast<typename T::Handle>(lastId_);
    }

    /// Destroys an object and its children, and reports those that should have gone before.
    void destroy(uint64_t id);

    template <class T>
    T* find(uint64_t id) {
        const auto found = objects_.find(id);
        return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
    }

    template <class T>
    std::vector<T*> all() {
        std::vector<T*> found;
        for (const auto& [id, object] : objects_) {
            if (T* match = dynamic_cast<T*>(object.get())) found.push_back(match);
        }
        return found;
    }

    /// The instance or the session, of which there is at most one; else null.
    template <class T>
    T* only() {
        const std::vector<T*> found = all<T>();
        return found.empty() ? nullptr : found.front();
    }

private:
    std::map<uint64_t, std::unique_ptr<Object>> objects_;
    uint64_t lastId_ = 0;
    mrd::Clock::time_point loaded_ = mrd::Clock::now();
    std::optional<mrd::Clock::time_point> turnStart_;
    std::optional<mrd::Clock::time_point> startFrom_;
    bool startTimed_ = false;
    /// The clock's state, which the compositor's threads read too.
    mutable mrd::Mutex clockMutex_;
    mrd::Clock::duration paused_{};
    std::optional<mrd::Clock::time_point> pausedSince_;
    uint64_t pauseChanges_ = 0;
};

Runtime& runtime();

inline Device& device() {
    return runtime().device;
}

/// The object behind a handle, which must be alive.
template <class T>
T& live(typename T::Handle handle) {
    T* object = runtime().find<T>(reinterpret_cast<uint64_t>(handle));
    require(object, XR_ERROR_HANDLE_INVALID, "a handle is null, destroyed or of another kind");
    return *object;
}

inline Session& runningSession(XrSession handle) {
    Session& session = live<Session>(handle);
    require(session.running, XR_ERROR_SESSION_NOT_RUNNING, "the session is not running");
    return session;
}

/// Every xrDestroy function.
template <class T>
XrResult destroyHandle(typename T::Handle handle) {
    runtime().destroy(live<T>(handle).id);
    return XR_SUCCESS;
}

/// Carries out one line from the driver.
void obey(const std::string& line);

} // namespace headset
