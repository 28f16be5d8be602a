#pragma once

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <vector>

#include "headset/Runtime.h"

// How the functions of the runtime reach the loader.
namespace headset {

struct Function {
    const char* name;
    PFN_xrVoidFunction address;
    const char* extension = nullptr; ///< that must be enabled
};

using Functions = std::vector<Function>;

Functions actionFunctions();
Functions extensionFunctions();
Functions frameFunctions();
Functions graphicsFunctions();
Functions handFunctions();
Functions instanceFunctions();
Functions sessionFunctions();
Functions spaceFunctions();
Functions swapchainFunctions();

template <size_t size>
struct CallName {
    constexpr CallName(const char (&name)[size]) { std::copy_n(name, size, text); }
    char text[size];
};

template <class Value>
constexpr bool kIsHandle =
    std::is_same_v<Value, XrInstance> || std::is_same_v<Value, XrSession> ||
    std::is_same_v<Value, XrSwapchain> || std::is_same_v<Value, XrSpace> ||
    std::is_same_v<Value, XrActionSet> || std::is_same_v<Value, XrAction> ||
    std::is_same_v<Value, XrHandTrackerEXT> || std::is_same_v<Value, XrFoveationProfileFB>;

/// The handle that a call is made on, its first argument; 0 for a call on none.
template <class... Arguments>
uint64_t handleOf(const Arguments&... arguments) {
    if constexpr (sizeof...(Arguments) > 0) {
        const auto& first = std::get<0>(std::tie(arguments...));
        if constexpr (kIsHandle<std::remove_cvref_t<decltype(first)>>) {
            return reinterpret_cast<uint64_t>(first);
        }
    }
    return 0;
}

/// What surrounds every call: the lock, the driver's faults and the report of a broken rule.
template <CallName name, auto body>
struct Guard;

template <CallName name, class... Arguments, XrResult (*body)(Arguments...)>
struct Guard<name, body> {
    static XrResult XRAPI_CALL call(Arguments... arguments) {
        Runtime::applicationClock.enterRuntime();
        const XrResult result = run(arguments...);
        Runtime::applicationClock.leaveRuntime();
        return result;
    }

    static XrResult run(Arguments... arguments) {
        const std::scoped_lock lock(runtime().mutex);
        if (const auto fault = runtime().enter(name.text, handleOf(arguments...))) {
            return XrResult(*fault);
        }
        XrResult result;
        Runtime::isInside = true;
        try {
            result = body(arguments...);
        } catch (const BrokenRule& rule) {
            runtime().report("finding", Record().add("text", name.text + (": " + rule.reason)));
            result = rule.result;
        }
        Runtime::isInside = false;
        return result;
    }
};

template <CallName name, auto body>
Function offer(const char* extension = nullptr) {
    return {name.text, reinterpret_cast<PFN_xrVoidFunction>(&Guard<name, body>::call), extension};
}

} // namespace headset

/// Offers the function of that name.
#define HEADSET_OFFER(function, ...) offer<#function, function>(__VA_ARGS__)
