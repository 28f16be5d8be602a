#include "ui/StatusPanel.h"

#include <thread>
#include <utility>

#include "base/Job.h"
#include "base/Mutex.h"
#include "ui/OpenXr.h"
#include "ui/PanelFollow.h"
#include "ui/PanelSwapchain.h"

namespace quest {

using mrd::ui::DisplayList;
using CardLines = std::vector<StatusLine>;

namespace {

/// A card whose figures change every frame under one headline is repainted no more often.
constexpr std::chrono::milliseconds kCardRepaintInterval{300};

/// Where a follower would put the panel for a head at the origin.
mrd::Pose defaultPose() {
    PanelFollow follow;
    follow.snap({}, mrd::kForward);
    return follow.pose();
}

} // namespace

/// The painting thread. At most one request and one image wait, each replaced by a newer one, so a
/// panel that changes faster than it can be painted skips to its latest content. An image is
/// megabytes, which the system maps and unmaps on its own: so the frame thread hands every image
/// that it is done with back to the worker, which frees it.
class StatusPanel::Worker {
public:
    explicit Worker(const StatusPanel& panel)
        : panel_(panel), thread_([this](std::stop_token stop) { run(stop); }) {}
    ~Worker() { mrd::stopAndJoin(thread_, mutex_, wake_); }

    void post(Paint request) {
        {
            const std::lock_guard lock(mutex_);
            pending_ = std::move(request);
        }
        wake_.notify_one();
    }

    std::optional<Pixels> takeFinished() {
        const std::lock_guard lock(mutex_);
        return std::exchange(finished_, std::nullopt);
    }

    /// To be freed on the worker's thread.
    void giveBack(Pixels pixels) {
        {
            const std::lock_guard lock(mutex_);
            spent_.push_back(std::move(pixels));
        }
        wake_.notify_one();
    }

    /// Nothing posted so far will be handed out, not even what is being painted.
    void discard() {
        const std::lock_guard lock(mutex_);
        pending_.reset();
        if (finished_) spent_.push_back(*std::exchange(finished_, std::nullopt));
        discarded_ = true;
    }

private:
    void run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop.stop_requested() || pending_ || !spent_.empty(); });
            if (stop.stop_requested()) return;
            std::vector<Pixels> spent = std::exchange(spent_, {});
            const std::optional<Paint> request = std::exchange(pending_, std::nullopt);
            discarded_ = false;
            lock.unlock();
            spent.clear();
            std::optional<Pixels> pixels;
            if (request) pixels = panel_.paintNow(*request);
            lock.lock();
            // An image that the frame never took is freed here too, once the lock is let go.
            if (pixels && !discarded_) std::swap(finished_, pixels);
            if (pixels) {
                lock.unlock();
                pixels.reset();
                lock.lock();
            }
        }
    }

    const StatusPanel& panel_;
    mrd::Mutex mutex_;
    mrd::ConditionVariable wake_;
    std::optional<Paint> pending_;
    std::optional<Pixels> finished_;
    std::vector<Pixels> spent_; ///< handed back by the frame thread, to be freed here
    bool discarded_ = false;    ///< of the request being painted
    std::jthread thread_;
};

StatusPanel::Setup StatusPanel::Setup::sized(PanelSize size) const {
    Setup copy = *this;
    copy.width = size.width;
    copy.height = size.height;
    copy.widthMeters = size.widthMeters;
    return copy;
}

StatusPanel::StatusPanel(mrd::ui::Painter* painter) : painter_(painter) {}

StatusPanel::~StatusPanel() = default;

bool StatusPanel::create(const Setup& setup, std::string* error) {
    setup_ = setup;
    auto swapchain = std::make_unique<PanelSwapchain>();
    if (!swapchain->create(setup, error)) return false;
    if (setup.paintOnThread &&
        !mrd::runGuarded([this] { worker_ = std::make_unique<Worker>(*this); }, error)) {
        return false;
    }
    swapchain_ = std::move(swapchain);

    // The pixels are premultiplied, which is what a layer's blending expects by default.
    layerRecord_.layerFlags = XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT;
    layerRecord_.eyeVisibility = XR_EYE_VISIBILITY_BOTH;
    layerRecord_.subImage = {
        .swapchain = swapchain_->handle(),
        .imageRect = {.extent = {int32_t(setup.width), int32_t(setup.height)}}};
    return true;
}

bool StatusPanel::createFixed(Setup setup, const DisplayList& items, std::string* error) {
    setup.paintOnThread = false;
    if (!create(setup, error)) return false;
    showItems(items);
    return true;
}

void StatusPanel::showItems(const DisplayList& items) {
    visible_ = true;
    const DisplayList* last = std::get_if<DisplayList>(&lastRequest_);
    if (!last || *last != items) paint(items);
}

void StatusPanel::showLines(const CardLines& lines) {
    visible_ = true;
    const CardLines* last = std::get_if<CardLines>(&lastRequest_);
    if (!last || (*last != lines && !isThrottled(*last, lines))) paint(lines);
}

bool StatusPanel::isThrottled(const CardLines& last, const CardLines& next) const {
    return !last.empty() && !next.empty() && last[0].text == next[0].text &&
           last[0].dot == next[0].dot && mrd::Clock::now() - lastPaint_ < kCardRepaintInterval;
}

void StatusPanel::clear() {
    if (worker_) worker_->discard();
    lastRequest_ = {};
    giveBack(finished_);
    hasImage_ = false;
}

void StatusPanel::giveBack(std::optional<Pixels>& pixels) {
    std::optional<Pixels> given = std::exchange(pixels, std::nullopt);
    if (worker_ && given) worker_->giveBack(*std::move(given));
}

void StatusPanel::paint(Paint request) {
    if (!swapchain_) return;
    lastRequest_ = request;
    lastPaint_ = mrd::Clock::now();
    if (worker_) {
        worker_->post(std::move(request));
    } else if (std::optional<Pixels> pixels = paintNow(request)) {
        finished_ = std::move(pixels);
        uploadFinished();
    }
}

std::optional<StatusPanel::Pixels> StatusPanel::paintNow(const Paint& request) const {
    std::optional<Pixels> painted;
    const auto work = [&] {
        const CardLines* lines = std::get_if<CardLines>(&request);
        const DisplayList items =
            lines ? layoutCardLines(float(setup_.width), float(setup_.height), *lines)
                  : std::get<DisplayList>(request);
        Pixels pixels;
        if (painter_->paint(int(setup_.width), int(setup_.height), items, pixels, nullptr)) {
            painted = std::move(pixels);
        }
    };
    mrd::runGuarded(work, nullptr);
    return painted;
}

void StatusPanel::uploadFinished() {
    if (worker_) {
        if (std::optional<Pixels> newer = worker_->takeFinished()) {
            giveBack(finished_);
            finished_ = std::move(newer);
        }
    }
    if (finished_ && swapchain_->upload(*finished_)) {
        giveBack(finished_);
        hasImage_ = true;
    }
}

const XrCompositionLayerBaseHeader* StatusPanel::layer(XrSpace space) {
    return layerAt(space, defaultPose());
}

const XrCompositionLayerBaseHeader* StatusPanel::layerAt(XrSpace space, const mrd::Pose& pose) {
    return layerSized(space, pose, {setup_.widthMeters, setup_.heightMeters()});
}

const XrCompositionLayerBaseHeader* StatusPanel::layerSized(XrSpace space, const mrd::Pose& pose,
                                                            XrExtent2Df meters) {
    uploadFinished();
    if (!visible_ || !hasImage_) return nullptr;
    layerRecord_.space = space;
    layerRecord_.pose = toXrPose(pose);
    layerRecord_.size = meters;
    return reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layerRecord_);
}

std::unique_ptr<StatusPanel> makeStatusPanel(mrd::ui::Painter* painter) {
    return std::make_unique<StatusPanel>(painter);
}

} // namespace quest
