#pragma once

#include <utility>

namespace mrd {

/// The sole owner of a Vulkan, OpenXR, COM or C handle: `Release` is called on it exactly once,
/// unless it is null. Members of this type go in reverse order of declaration, so an object whose
/// start failed half-way tears itself down.
template <class Handle, class Release>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle handle, Release release = {}) : handle_(handle), release_(release) {}
    Owned(Owned&& other) noexcept : handle_(other.release()), release_(other.release_) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset(other.release());
            release_ = other.release_;
        }
        return *this;
    }
    ~Owned() { reset(); }

    Handle get() const { return handle_; }
    Handle operator->() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }

    void reset(Handle handle = {}) {
        if (const Handle old = std::exchange(handle_, handle); old != Handle{}) release_(old);
    }

    /// Releases the handle held and gives the address for a create call to write the next one to.
    Handle* put(Release release = {}) {
        reset();
        release_ = release;
        return &handle_;
    }

    /// Gives the handle up without releasing it.
    [[nodiscard]] Handle release() { return std::exchange(handle_, Handle{}); }

private:
    Handle handle_{};
    [[no_unique_address]] Release release_{};
};

/// Releases through a plain function: `Owned<XrSpace, ReleaseWith<xrDestroySpace>>`.
template <auto function>
struct ReleaseWith {
    template <class Handle>
    void operator()(Handle handle) const {
        function(handle);
    }
};

} // namespace mrd
