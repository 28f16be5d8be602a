#pragma once

#include <objbase.h>

#include "base/Owned.h"

namespace quest {

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};

template <class Interface>
using ComPtr = mrd::Owned<Interface*, ComRelease>;

/// Joins the calling thread to the multithreaded apartment, for the rest of its life: COM objects
/// pass between threads and outlive the one that made them.
inline void joinComApartment() {
    thread_local bool joined = false;
    if (!joined) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined = true;
}

} // namespace quest
