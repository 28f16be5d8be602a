/*
 * Creates the swapchain that both eyes are drawn into, its images having one layer for each eye.
 * createSwapchain lists the runtime's formats, orders the usable combinations by preference and
 * keeps the first that trySwapchain gets accepted; createEyeImages then makes a view of each
 * image, and of its density map if wanted. The results go into eyes_, whose width and height must
 * be set beforehand. If making the images fails, the swapchain is taken down again, so a caller
 * that asked for density maps can ask once more without them.
 */
#include "app/XrApp.h"

#include <algorithm>

#include "base/Log.h"

namespace quest {
namespace {

constexpr VkFormat kSrgb = VK_FORMAT_R8G8B8A8_SRGB;
constexpr VkFormat kUnorm = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kDensityMapFormat = VK_FORMAT_R8G8_UNORM;

// Best first. Splats are made to be blended in display values, and the compositor must read those
// as sRGB: UNORM views of sRGB images give both without a further pass.
std::vector<SwapchainFormat> candidates(const std::vector<int64_t>& offered, bool tryUnormViews) {
    // front needs a list with something in it, which createSwapchain makes sure of; the runtime
    // lists its formats best first.
    const VkFormat base =
        std::ranges::count(offered, kSrgb) > 0 ? kSrgb : VkFormat(offered.front());
    std::vector<SwapchainFormat> formats = {{base, base, true}, {base, base, false}};
    if (base == kSrgb && tryUnormViews) {
        // Put in front, so the full order is sRGB images with UNORM views, with and then without
        // transfer writes, and after them sRGB views in the same two steps.
        formats.insert(formats.begin(), {{kSrgb, kUnorm, true}, {kSrgb, kUnorm, false}});
    }
    return formats;
}

// One array view spans the layers of both eyes, and density maps are viewed in the same shape.
VkResult createEyeView(VkDevice device, VkImage image, VkFormat format,
                       mrd::VulkanHandle<VkImageView>& view) {
    return mrd::createHandle(device, view,
                             {.image = image,
                              .viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY,
                              .format = format,
                              .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, kEyeCount}});
}

} // namespace

bool XrApp::createSwapchain(bool withDensityMaps) {
    std::vector<int64_t> offered;
    if (!checkXr(enumerate(offered, {}, xrEnumerateSwapchainFormats, xr_.session.get()),
                 "xrEnumerateSwapchainFormats")) {
        return false;
    }
    if (offered.empty()) {
        mrd::logError("The runtime offers no swapchain formats");
        return false;
    }
    std::string numbers;
    for (const int64_t format : offered) {
        numbers.append(" ").append(std::to_string(format));
    }
    mrd::logInfo("Swapchain formats offered (VkFormat):%s", numbers.c_str());

    // none_of stops at the first format accepted, and by then trySwapchain has stored it in eyes_,
    // so the search and the creation are one step.
    if (std::ranges::none_of(
            candidates(offered, xr_.has.formatList || config_.eyeViews),
            [&](const auto& format) { return trySwapchain(format, withDensityMaps); })) {
        // Lacking density maps costs just the foveation, hence a warning; without them there is
        // nothing left to fall back on.
        if (withDensityMaps) {
            mrd::logWarning("Fixed foveation off: no swapchain with density maps");
        } else {
            mrd::logError("The runtime accepted no swapchain configuration");
        }
        return false;
    }
    logSwapchainFormat();

    if (std::string problem; !createEyeImages(withDensityMaps, &problem)) {
        if (withDensityMaps) mrd::logWarning("Fixed foveation off: %s", problem.c_str());
        // The views go before the swapchain that owns their images.
        eyes_.images.clear();
        eyes_.swapchain.reset();
        return false;
    }
    eyes_.densityMaps = withDensityMaps;
    mrd::logInfo("Swapchain: %u images of %ux%u, 2 layers%s", uint32_t(eyes_.images.size()),
                 eyes_.width, eyes_.height, withDensityMaps ? ", with density maps" : "");
    return true;
}

bool XrApp::trySwapchain(const SwapchainFormat& format, bool withDensityMaps) {
    // Images of one format seen through views of another need the mutable flag, and the format
    // list tells the runtime which view formats to expect.
    const bool mutableFormat = format.image != format.view;
    const VkFormat viewFormats[] = {kUnorm, kSrgb};
    XrVulkanSwapchainFormatListCreateInfoKHR formatList{
        .type = XR_TYPE_VULKAN_SWAPCHAIN_FORMAT_LIST_CREATE_INFO_KHR,
        .viewFormatCount = std::size(viewFormats),
        .viewFormats = viewFormats,
    };
    XrSwapchainCreateInfoFoveationFB foveation{
        .type = XR_TYPE_SWAPCHAIN_CREATE_INFO_FOVEATION_FB,
        .next = mutableFormat && xr_.has.formatList ? &formatList : nullptr,
        .flags = XR_SWAPCHAIN_CREATE_FOVEATION_FRAGMENT_DENSITY_MAP_BIT_FB,
    };
    // With density maps the chain is info, foveation and then the format list if there is one;
    // without them info skips foveation and points straight to what follows it. The chained
    // structs are locals that outlive the call, as the pointers need.
    const XrSwapchainCreateInfo info{
        .type = XR_TYPE_SWAPCHAIN_CREATE_INFO,
        .next = withDensityMaps ? &foveation : foveation.next,
        .usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT |
                      (format.transferWrites ? XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT : 0) |
                      (mutableFormat ? XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT : 0),
        .format = format.image,
        .sampleCount = 1,
        .width = eyes_.width,
        .height = eyes_.height,
        .faceCount = 1,
        .arraySize = kEyeCount,
        .mipCount = 1,
    };
    XrSwapchain swapchain = XR_NULL_HANDLE;
    const XrResult result = xrCreateSwapchain(xr_.session.get(), &info, &swapchain);
    if (XR_FAILED(result)) {
        mrd::logWarning(
            "Swapchain: xrCreateSwapchain (image format %d, view format %d, transfer %d, density "
            "map %d) failed: %s",
            format.image, format.view, format.transferWrites, withDensityMaps,
            resultText(result).c_str());
        return false;
    }
    // Reached on success alone, so a refused format leaves eyes_ as it was.
    eyes_.swapchain.reset(swapchain);
    eyes_.format = format;
    return true;
}

void XrApp::logSwapchainFormat() const {
    const SwapchainFormat& format = eyes_.format;
    if (format.view != format.image) {
        mrd::logInfo("Swapchain: sRGB images, UNORM views%s (blending matches the web viewer)",
                     xr_.has.formatList ? "" : ", without XR_KHR_vulkan_swapchain_format_list");
    } else if (mrd::isSrgbFormat(format.image)) {
        mrd::logInfo(
            "Swapchain: sRGB views only (%s), so the frame is drawn in UNORM and resolved into "
            "them",
            xr_.has.formatList || config_.eyeViews
                ? "the runtime refused UNORM views"
                : "XR_KHR_vulkan_swapchain_format_list isn't offered");
    } else {
        mrd::logWarning("Swapchain: VkFormat %d, so colours will differ from the web viewer",
                        format.image);
    }
    if (!format.transferWrites) {
        mrd::logWarning("Swapchain without TRANSFER_DST: frames without a scene show nothing");
    }
}

bool XrApp::createEyeImages(bool withDensityMaps, std::string* problem) {
    // Not through enumerate: each record chains a second one of its own.
    const auto list = [&](uint32_t& count, XrSwapchainImageVulkan2KHR* images) {
        return checkXr(xrEnumerateSwapchainImages(
                           eyes_.swapchain.get(), count, &count,
                           reinterpret_cast<XrSwapchainImageBaseHeader*>(images)),
                       "xrEnumerateSwapchainImages") ||
               mrd::fail(problem, "the swapchain's images can't be listed");
    };
    uint32_t count = 0;
    // OpenXR is asked twice: this call, with no array, gets the count, and the second fills the
    // records, whose types and chains must be set before it. count goes in by value as the
    // capacity and comes back through its address.
    if (!list(count, nullptr)) return false;
    // Sized once and not grown afterwards, because the image records point into it.
    std::vector<XrSwapchainImageFoveationVulkanFB> maps(
        count, {.type = XR_TYPE_SWAPCHAIN_IMAGE_FOVEATION_VULKAN_FB});
    std::vector<XrSwapchainImageVulkan2KHR> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        images[i] = {.type = XR_TYPE_SWAPCHAIN_IMAGE_VULKAN2_KHR,
                     .next = withDensityMaps ? &maps[i] : nullptr};
    }
    if (!list(count, images.data())) return false;

    const auto createView = [&](VkImage image, VkFormat format,
                                mrd::VulkanHandle<VkImageView>& view) {
        return checkVk(createEyeView(gpu_.device.get(), image, format, view), "vkCreateImageView");
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Added before its views exist; on a failure createSwapchain clears the whole list, and
        // the views made so far go with it.
        EyeImage& eye = eyes_.images.emplace_back(EyeImage{.image = images[i].image});
        if (!createView(eye.image, eyes_.format.view, eye.view)) {
            return mrd::fail(problem, mrd::format("no view of image %u", i));
        }
        if (!withDensityMaps) continue;
        const XrSwapchainImageFoveationVulkanFB& map = maps[i];
        // The records start out zeroed apart from their type, so one that the runtime didn't fill
        // in is noticed here.
        if (!map.image || map.width == 0 || map.height == 0) {
            return mrd::fail(problem, mrd::format("image %u came without a density map", i));
        }
        if (!createView(map.image, kDensityMapFormat, eye.densityView)) {
            return mrd::fail(problem, mrd::format("no view of image %u's density map", i));
        }
        if (i == 0) {
            mrd::logInfo("Density maps: %ux%u for %ux%u eyes", map.width, map.height, eyes_.width,
                         eyes_.height);
        }
    }
    return true;
}

} // namespace quest
