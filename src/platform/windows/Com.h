#pragma once

#include <objbase.h>

#include "base/Owned.h"

namespace quest {

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};

template <class Interface>
using ComPtr = mrd::Owned<Interface*, ComRelease>;

/// A thread's membership of the multithreaded apartment: joined when made, left when destroyed,
/// on the thread that made it. A thread that ends without leaving keeps its share of COM for the
/// rest of the process.
class ComApartment {
public:
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment() {
        if (joined_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool joined_; ///< false also when the thread was in a single-threaded apartment already
};

/// Keeps the calling thread in the multithreaded apartment until it ends: COM objects pass between
/// threads and outlive the call that made them. Only on a thread that std::thread started does
/// the leave run as the thread returns, outside the loader lock. On one that CreateThread started
/// it would run from the thread's detach notice, under the loader lock: such a thread must not call
/// this, and leaves with a ComApartment of its own.
///
/// A thread's own storage may be gone by the time its destructors run: the leave, read from it,
/// faulted now and then as a thread ended. So the object whose destructor leaves holds nothing to
/// read, and exists only on a thread that joined.
inline void joinComApartment() {
    struct Leave {
        ~Leave() { CoUninitialize(); }
    };
    thread_local const bool joined = [] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
        thread_local const Leave leave;
        return true;
    }();
    (void)joined;
}

} // namespace quest
