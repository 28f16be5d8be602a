// The library's one export, and the look-up of every other function.

#ifdef _WIN32
#define HEADSET_EXPORT __declspec(dllexport)
#else
#define HEADSET_EXPORT __attribute__((visibility("default")))
#endif

#include "headset/Functions.h"
#include "headset/Process.h"

namespace headset {
namespace {

// The records of the loader's interface, version 1, which the installed headers leave out.
constexpr uint32_t kInterfaceVersion = 1;

// These records are read and written through pointers cast from void, so the order and types of
// their members are a binary contract with the loader.
struct NegotiationHeader {
    uint32_t type, version;
    size_t size;
};

struct LoaderOffer {
    NegotiationHeader header;
    uint32_t minInterfaceVersion, maxInterfaceVersion;
    XrVersion minApiVersion, maxApiVersion;
};

struct RuntimeAnswer {
    NegotiationHeader header;
    uint32_t interfaceVersion;
    XrVersion apiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

// Declared ahead because findFunction lists it in its table, while its own body calls
// findFunction.
XrResult xrGetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* address);

const Function* findFunction(std::string_view name) {
    // Built on the first look-up and kept for good, so the pointers returned into it stay valid.
    static const Functions groups[] = {
        actionFunctions(),    extensionFunctions(),
        frameFunctions(),     graphicsFunctions(),
        handFunctions(),      instanceFunctions(),
        sessionFunctions(),   spaceFunctions(),
        swapchainFunctions(), {HEADSET_OFFER(xrGetInstanceProcAddr)}};
    for (const Functions& group : groups) {
        for (const Function& function : group) {
            if (function.name == name) return &function;
        }
    }
    return nullptr;
}

XrResult xrGetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* address) {
    // Cleared first, so that a refused look-up leaves a null address and not a stale one.
    given(address) = nullptr;
    const Function* function = findFunction(&given(name));
    // A function without an extension is given out even for a null instance. One with an extension
    // needs an instance that enabled it, and the null test comes first so that live is not asked
    // about a null handle.
    if (!function || contains(device().withheldFunctions, name) ||
        (function->extension &&
         !(instance && contains(live<Instance>(instance).extensions, function->extension)))) {
        return XR_ERROR_FUNCTION_UNSUPPORTED;
    }
    *address = function->address;
    return XR_SUCCESS;
}

} // namespace

extern "C" HEADSET_EXPORT XrResult XRAPI_CALL xrNegotiateLoaderRuntimeInterface(const void* offer,
                                                                                void* answer) {
    const auto& loader = *static_cast<const LoaderOffer*>(offer);
    // A loader whose lowest version is 2 is turned away before the runtime is touched or the
    // answer written.
    if (loader.minInterfaceVersion > kInterfaceVersion) return XR_ERROR_INITIALIZATION_FAILED;

    const std::scoped_lock lock(runtime().mutex);
    pinLibraries();
    // A later negotiation in the same process finds the link open and reuses it; connect runs only
    // while there is none.
    if (!runtime().link.connected() && !runtime().link.connect()) {
        return XR_ERROR_INITIALIZATION_FAILED;
    }
    runtime().pause(false);

    auto& ours = *static_cast<RuntimeAnswer*>(answer);
    ours.interfaceVersion = kInterfaceVersion;
    ours.apiVersion = XR_CURRENT_API_VERSION;
    ours.getInstanceProcAddr = Guard<"xrGetInstanceProcAddr", xrGetInstanceProcAddr>::call;
    return XR_SUCCESS;
}

} // namespace headset
