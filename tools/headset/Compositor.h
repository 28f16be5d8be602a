#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "base/Mutex.h"
#include "headset/ImageRing.h"
#include "headset/Probe.h"

namespace headset {

/// The compositor's side of the frames: it misses the refresh for a frame whose GPU work, what
/// its released images wait on, is not done by the frame's latch. It judges that on a thread of
/// its own, as a compositor waits beside the application, and tells the machine's stalls apart
/// with a probe of its own.
class Compositor {
public:
    /// A refresh missed, at a frame's latch or by a wait that came late.
    struct Late {
        /// "wait" for a wait that came after its frame was due to start, "end" for a frame
        /// submitted after its latch, "gpu" for one whose drawing wasn't done by then
        const char* at;
        uint64_t frame;  ///< the frame's number in the session
        XrTime time;     ///< its display time
        XrDuration late; ///< how long after the latch, or after the moment the wait was due
        bool machine;    ///< the probe stalled while the frame was under way
    };

    explicit Compositor(const Gpu& gpu);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    /// Marks the end of the work queued on the application's queue so far, as an image's release
    /// does. Only inside the runtime's calls, which the application keeps apart from its own use
    /// of the queue.
    void mark();

    /// A frame has ended, the marks since the last one its own, and is judged by `latch` of the
    /// headset's clock; `started` is when its wait was due to return. A frame not to be judged has
    /// no latch.
    void judge(uint64_t frame, XrTime time, XrDuration started, std::optional<XrDuration> latch);

    /// A refresh that a frame missed before its drawing was judged: `late` after the moment that
    /// it was due, which lies between `from` and `to` of the headset's clock. The machine's
    /// stalls account for it if the probe saw them take as much meanwhile, which is known only
    /// once the probe has woken after `to`; so it is judged on the compositor's thread, in turn
    /// with the frames.
    void missed(const char* at, uint64_t frame, XrTime time, XrDuration from, XrDuration to,
                XrDuration late);

    /// Reports the late frames found since the last call, and gives the number of frames whose
    /// judgement is done, all of them reported: those are the session's first frames.
    uint64_t reportJudged();

private:
    struct Mark {
        uint64_t serial;
        VkFence fence;
    };
    struct Frame {
        uint64_t number;
        XrTime time;
        XrDuration started;
        std::optional<XrDuration> latch;
        std::optional<uint64_t> mark; ///< the serial of the frame's last mark, if any
    };
    struct Missed {
        Late late;
        XrDuration from, to;
    };

    void run();
    /// Whether the fence signalled by the latch, which may lie past; waits until then.
    bool doneBy(VkFence fence, XrDuration latch);
    void wait(VkFence fence) const;

    Gpu gpu_;
    Probe probe_;

    mutable mrd::Mutex mutex_;
    mrd::ConditionVariable changed_;
    std::deque<std::variant<Frame, Missed>> frames_; ///< to judge, in the order that they came
    std::deque<Mark> marks_;                         ///< in the queue's order
    std::vector<VkFence> free_;
    std::vector<Late> late_;
    uint64_t lastSerial_ = 0;
    std::optional<uint64_t> markOfLastFrame_;
    bool stopping_ = false;
    uint64_t judged_ = 0;
    /// When the GPU work of the frame judged last was seen done; a later frame's can't be sooner.
    XrDuration lastDone_ = 0;
    XrDuration lastStarted_ = 0; ///< when the frame judged last started
    std::thread thread_;
};

} // namespace headset
