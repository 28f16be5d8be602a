#pragma once

#include <algorithm>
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
        if (const auto fault = runtime().enter(name.text)) return XrResult(*fault);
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
