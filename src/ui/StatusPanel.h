#pragma once

#include <openxr/openxr.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Clock.h"
#include "base/Pose.h"
#include "ui/CardLayout.h"
#include "ui/Painter.h"
#include "ui/PanelSize.h"

namespace quest {

class PanelSwapchain;

/// A frame's composition layers, back to front, as xrEndFrame takes them.
using LayerList = std::vector<const XrCompositionLayerBaseHeader*>;

/// A rectangle of pixels in the world: one OpenXR quad layer with a swapchain of its own. Showing
/// what it already shows costs one comparison, so the owner may do so every frame.
///
/// Every call comes from the frame thread. The panel must go before its device and session do.
class StatusPanel {
public:
    struct Setup {
        XrSession session = XR_NULL_HANDLE;
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        uint32_t queueFamily = 0;
        VkQueue queue = VK_NULL_HANDLE;
        uint32_t width = 1024;
        uint32_t height = 288;
        float widthMeters = 0.42f; ///< the height follows from the pixels' aspect
        bool paintOnThread = true; ///< otherwise the show calls paint before they return

        /// A copy with another size.
        Setup sized(PanelSize size) const;

        float heightMeters() const { return float(height) * widthMeters / float(width); }
    };

    /// `painter` outlives the panel.
    explicit StatusPanel(mrd::ui::Painter* painter);
    ~StatusPanel();

    /// Called once. A panel that failed may still be used; it never gives a layer.
    bool create(const Setup& setup, std::string* error);

    /// The same for a picture that never changes: it is painted at once, without a thread.
    bool createFixed(Setup setup, const mrd::ui::DisplayList& items, std::string* error);

    const Setup& setup() const { return setup_; }

    /// Makes the panel visible with this content. The previous image stays up until the new one
    /// has been painted.
    void showItems(const mrd::ui::DisplayList& items);

    /// The same for a card. While its first line stays the same, a change within 300 ms of the
    /// last paint is ignored: the owner is expected to call again.
    void showLines(const std::vector<StatusLine>& lines);

    /// Keeps the image for the next show call.
    void hide() { visible_ = false; }
    bool visible() const { return visible_; }

    /// Forgets the content, for an owner that shows each text once and must never show an earlier
    /// one: the next show call always paints, and there is no layer until its image is up.
    void clear();

    // The panel's layer, or null while it is hidden or has no image. It stays valid until the next
    // of these calls. They are also what uploads a finished image, so call one every frame.

    /// 1 m ahead of the origin of `space` and a little below, tilted toward it.
    const XrCompositionLayerBaseHeader* layer(XrSpace space);
    const XrCompositionLayerBaseHeader* layerAt(XrSpace space, const mrd::Pose& pose);
    const XrCompositionLayerBaseHeader* layerSized(XrSpace space, const mrd::Pose& pose,
                                                   XrExtent2Df meters);

private:
    using Paint = std::variant<std::monostate, mrd::ui::DisplayList, std::vector<StatusLine>>;
    using Pixels = std::vector<uint8_t>;
    class Worker;

    bool isThrottled(const std::vector<StatusLine>& last,
                     const std::vector<StatusLine>& next) const;
    void paint(Paint request);
    std::optional<Pixels> paintNow(const Paint& request) const;
    void uploadFinished();
    /// Has the worker free an image, which the frame thread mustn't: empties `pixels` either way.
    void giveBack(std::optional<Pixels>& pixels);

    mrd::ui::Painter* painter_;
    Setup setup_;
    std::unique_ptr<PanelSwapchain> swapchain_;
    XrCompositionLayerQuad layerRecord_{.type = XR_TYPE_COMPOSITION_LAYER_QUAD};
    Paint lastRequest_;
    mrd::Clock::time_point lastPaint_;
    std::optional<Pixels> finished_; ///< kept until an upload of it succeeds
    bool visible_ = false;
    bool hasImage_ = false;
    std::unique_ptr<Worker> worker_; ///< last, as its thread reads the painter and the setup
};

std::unique_ptr<StatusPanel> makeStatusPanel(mrd::ui::Painter* painter);

/// Appends a panel's layer, unless it gave none.
inline void appendLayer(LayerList& layers, const XrCompositionLayerBaseHeader* layer) {
    if (layer) layers.push_back(layer);
}

} // namespace quest
