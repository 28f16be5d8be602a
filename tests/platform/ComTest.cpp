// What COM keeps of the threads that used it. Windows only.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Text.h"
#include "platform/Services.h"
#include "platform/windows/Com.h"

namespace quest {
namespace {

// 2 x 2 pixels.
const std::string kPng = [] {
    constexpr std::string_view hex =
        "89504e470d0a1a0a0000000d494844520000000200000002080600000072b60d240000001a49444154"
        "78da63f8cfc0f09fe13f43030397881c032313330b00318b03c42d582fcd0000000049454e44ae426082";
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += char(mrd::hexDigit(hex[i]) << 4 | mrd::hexDigit(hex[i + 1]));
    }
    return bytes;
}();

/// Counts the joins and leaves of the threads it watches. COM tells a spy only of its own
/// thread's, and forgets it when the thread ends.
class Spy final : public IInitializeSpy {
public:
    /// Watches the calling thread from now on.
    void watch() {
        ULARGE_INTEGER cookie{};
        EXPECT_EQ(CoRegisterInitializeSpy(this, &cookie), S_OK);
        ++threads;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        *object = id == IID_IUnknown || id == IID_IInitializeSpy ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override {
        if (SUCCEEDED(result)) ++joins;
        return result;
    }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override {
        ++leaves;
        return S_OK;
    }

    std::atomic<int> threads = 0, joins = 0, leaves = 0;
};

// parallelFor's threads stay for the rest of the process; a scene's loader, a scan's pictures and
// the other jobs run on threads of their own, which end.
TEST(ComApartment, ThreadsThatDecodePicturesLeaveItAsTheyEnd) {
    constexpr int kThreads = 4;
    Spy spy;
    const mrd::ImageDecoder decode = makeDecoder(0, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            spy.watch();
            for (int picture = 0; picture < 2; ++picture) {
                mrd::Image image;
                std::string error;
                EXPECT_TRUE(decode(reinterpret_cast<const uint8_t*>(kPng.data()), kPng.size(),
                                   image, &error, mrd::kMaxImagePixels))
                    << error;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(spy.threads, kThreads);
    EXPECT_GE(spy.joins, kThreads);
    EXPECT_EQ(spy.leaves, spy.joins);
}

} // namespace
} // namespace quest
