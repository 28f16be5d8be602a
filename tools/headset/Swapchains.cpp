// Swapchains, and the order in which their images are acquired, waited for and released.

#include <span>

#include "headset/Functions.h"

namespace headset {
namespace {

// As real runtimes have them.
constexpr uint32_t kMinImages = 2, kMaxImages = 4;

// The session handle only has to be live. The formats themselves come from the device, not from
// the session.
XrResult xrEnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count,
                                     int64_t* formats) {
    live<Session>(session);
    return enumerate(device().formats, capacity, count, formats);
}

// Finds what makes a request invalid, before isRefused asks whether the device turns a valid one
// down. So a width of zero gives XR_ERROR_VALIDATION_FAILURE, whatever refusedSwapchains holds.
void checkCreateInfo(const XrSwapchainCreateInfo& info) {
    require(contains(device().formats, info.format), XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED,
            "the format is not offered");
    require(info.width > 0 && info.width <= kMaxImageSize && info.height > 0 &&
                info.height <= kMaxImageSize && info.arraySize > 0,
            XR_ERROR_VALIDATION_FAILURE, "the size is zero or above the maximum");
    require(info.sampleCount == 1 && info.faceCount == 1 && info.mipCount == 1 && !info.createFlags,
            XR_ERROR_FEATURE_UNSUPPORTED, "only plain images are offered");

    if (const auto* list = findChained<XrVulkanSwapchainFormatListCreateInfoKHR>(
            &info, XR_TYPE_VULKAN_SWAPCHAIN_FORMAT_LIST_CREATE_INFO_KHR)) {
        requireExtension(XR_KHR_VULKAN_SWAPCHAIN_FORMAT_LIST_EXTENSION_NAME);
        // The list has to contain the format that the images are created with, not only those of
        // later views. An empty list therefore fails as well.
        require(info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT &&
                    contains(std::span(list->viewFormats, list->viewFormatCount), info.format),
                XR_ERROR_VALIDATION_FAILURE,
                "a format list needs mutable images of a listed format");
    }
    if (findChained<void>(&info, XR_TYPE_SWAPCHAIN_CREATE_INFO_FOVEATION_FB)) {
        requireExtension(XR_FB_FOVEATION_EXTENSION_NAME);
    }
}

// Looks the request up among the kinds in refusedSwapchains, where one match is enough. Images of
// 1024 by 512 whose layer count isn't kSides are looked up as "panels" and "1024x512"; "mutable"
// and "transfer" count only if the usage flag is set.
bool isRefused(const XrSwapchainCreateInfo& info) {
    const auto refuses = [](const std::string& kind) {
        return contains(device().refusedSwapchains, kind);
    };
    return refuses(info.arraySize == kSides ? "eyes" : "panels") ||
           refuses(mrd::format("%ux%u", info.width, info.height)) ||
           (info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT && refuses("mutable")) ||
           (info.usageFlags & XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT && refuses("transfer"));
}

XrResult xrCreateSwapchain(XrSession sessionHandle, const XrSwapchainCreateInfo* info,
                           XrSwapchain* handle) {
    const Session& session = live<Session>(sessionHandle);
    checkCreateInfo(given(info, XR_TYPE_SWAPCHAIN_CREATE_INFO));
    if (isRefused(*info)) return XR_ERROR_FEATURE_UNSUPPORTED;

    const auto* list = findChained<XrVulkanSwapchainFormatListCreateInfoKHR>(
        info, XR_TYPE_VULKAN_SWAPCHAIN_FORMAT_LIST_CREATE_INFO_KHR);
    const ImageOrder& order = device().images;
    auto swapchain = std::make_unique<Swapchain>();
    swapchain->info = *info;
    // The chain behind next belongs to the caller and need not outlive this call, so the kept copy
    // must not point to it. What is needed from it is read through info and list.
    swapchain->info.next = nullptr;
    // The clamp also keeps nextImage valid, which divides by the count less one: a configured
    // count of 1 becomes 2, and 9 becomes 4.
    swapchain->images = std::make_unique<ImageRing>(
        session.gpu, *info, std::clamp(order.count, kMinImages, kMaxImages),
        list ? std::vector<VkFormat>(list->viewFormats, list->viewFormats + list->viewFormatCount)
             : std::vector<VkFormat>{});
    swapchain->shuffled = order.shuffled;
    // The seed must be set before the draw below. Adding the number of existing swapchains lets
    // those made one after another draw differently from the same configured seed.
    swapchain->dice.seed(order.seed + uint32_t(runtime().all<Swapchain>().size()));
    // Even an unshuffled ring starts at a drawn index, so an application can't count on getting
    // image 0 first.
    swapchain->first = uint32_t(swapchain->dice() % swapchain->images->count());
    given(handle) = runtime().add(std::move(swapchain), session.id);
    return XR_SUCCESS;
}

XrResult xrEnumerateSwapchainImages(XrSwapchain handle, uint32_t capacity, uint32_t* count,
                                    XrSwapchainImageVulkan2KHR* images) {
    const ImageRing& ring = *live<Swapchain>(handle).images;
    // An image's place in this array is the index that xrAcquireSwapchainImage hands out later, so
    // the ring's own order has to be kept.
    return enumerate(std::views::iota(0u, ring.count()), capacity, count, images,
                     [&](XrSwapchainImageVulkan2KHR& entry, uint32_t index) {
                         given(&entry, XR_TYPE_SWAPCHAIN_IMAGE_VULKAN2_KHR);
                         entry.image = ring.image(index);
                     });
}

// Acquire, wait and release each raise their own counter, and their checks keep released <= waited
// <= acquired <= released + 1. At most one image is therefore in the application's hands, and a
// single field, held, is enough to carry it from call to call.
XrResult xrAcquireSwapchainImage(XrSwapchain handle, const XrSwapchainImageAcquireInfo* info,
                                 uint32_t* index) {
    Swapchain& swapchain = live<Swapchain>(handle);
    if (info) given(info, XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
    // OpenXR allows several at once, but some runtimes don't, and here it means that one was lost.
    require(swapchain.acquired == swapchain.released, XR_ERROR_CALL_ORDER_INVALID,
            "the image acquired before was not released");
    const Session* session = runtime().find<Session>(swapchain.parent);
    // This only adds a finding to the report; the acquire itself goes on and succeeds.
    if (swapchain.projected && session && session->renderWithheld &&
        (session->frameWaited || session->begunFrame)) {
        // Drawn for nothing: the frame may not show it.
        runtime().report("finding", Record().add("text",
                                                 "xrAcquireSwapchainImage: an eye image "
                                                 "is drawn for a frame that should not "
                                                 "be rendered"));
    }
    // nextImage reads acquired, so it has to run before the increment: the first acquire must see
    // 0 to get the image at first.
    swapchain.held = swapchain.nextImage();
    ++swapchain.acquired;
    given(index) = swapchain.held;
    return XR_SUCCESS;
}

XrResult xrWaitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo* info) {
    Swapchain& swapchain = live<Swapchain>(handle);
    given(info, XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    require(swapchain.waited < swapchain.acquired, XR_ERROR_CALL_ORDER_INVALID,
            "no acquired image is left to wait for");
    ++swapchain.waited;
    // The wait comes before the spoiling, since the image may be overwritten only once its earlier
    // use is over.
    swapchain.images->wait(swapchain.held);
    // What the image held before is gone: an application that draws elsewhere shows this.
    swapchain.images->spoil(swapchain.held);
    return XR_SUCCESS;
}

// An acquire alone is not enough: with acquired at 3 and both waited and released at 2, the check
// fails until the image is waited for.
XrResult xrReleaseSwapchainImage(XrSwapchain handle, const XrSwapchainImageReleaseInfo* info) {
    Swapchain& swapchain = live<Swapchain>(handle);
    if (info) given(info, XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
    require(swapchain.released < swapchain.waited, XR_ERROR_CALL_ORDER_INVALID,
            "no image was waited for");
    ++swapchain.released;
    // nextImage reads this to keep a shuffled ring from handing out the same image next.
    swapchain.shown = swapchain.held;
    // What the image waits on is all that was queued before its release; the copy that follows
    // is the headset's own.
    if (Session* session = runtime().find<Session>(swapchain.parent)) session->compositor->mark();
    swapchain.images->release(swapchain.held);
    return XR_SUCCESS;
}

} // namespace

// Unshuffled, or before the first release, the images come in turn: with first at 2 and three
// images, the order is 2, 0, 1. Shuffled, it steps on from the shown image by 1 to count - 1
// places, which can't lead back to it: with image 1 of three shown, the result is 2 or 0.
uint32_t Swapchain::nextImage() {
    const uint32_t count = images->count();
    if (!shuffled || !shown) return uint32_t((first + acquired) % count);
    // Any image but the one that the compositor shows.
    return uint32_t((*shown + 1 + dice() % (count - 1)) % count);
}

// Here "uploads" is the number of releases, so an image still held by the application is not
// counted.
Record Swapchain::describe() const {
    return Record()
        .add("id", id)
        .add("width", info.width)
        .add("height", info.height)
        .add("layers", info.arraySize)
        .add("format", info.format)
        .add("mutable", bool(info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT))
        .add("transfer", bool(info.usageFlags & XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT))
        .add("uploads", released);
}

// Destroying needs no function of its own here: the shared destroyHandle template does it, and so
// its name is spelled out.
Functions swapchainFunctions() {
    return {HEADSET_OFFER(xrEnumerateSwapchainFormats),
            HEADSET_OFFER(xrCreateSwapchain),
            HEADSET_OFFER(xrEnumerateSwapchainImages),
            HEADSET_OFFER(xrAcquireSwapchainImage),
            HEADSET_OFFER(xrWaitSwapchainImage),
            HEADSET_OFFER(xrReleaseSwapchainImage),
            offer<"xrDestroySwapchain", destroyHandle<Swapchain>>()};
}

} // namespace headset
